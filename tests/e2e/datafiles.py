"""The tool's data files, for the end-to-end tests' helpers: each stored text scrambled byte by
byte with the key 0xF5, lines ended by CR LF; a list row is four lines (image, folder, state
word, disguise name)."""
import os

KEY = 0xF5


def scramble(data):
    return bytes(b ^ KEY for b in data)


def write(path, lines):
    """Writes the lines whole, as the tool does: a 0600 file in a 0700 folder, renamed into place
    so that a running tool never reads half of it."""
    folder = os.path.dirname(path)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    fd = os.open(path + '.new', os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.fchmod(fd, 0o600)
    with os.fdopen(fd, 'wb') as out:
        out.write(b''.join(line + b'\r\n' for line in lines))
    os.rename(path + '.new', path)


def list_lines(rows):
    """A list file's lines for rows of (state word, folder, disguise name), given as text."""
    lines = []
    for state, folder, disguise in rows:
        image = b'0' if state == 'Decrypted' else b'1'
        lines += [image, scramble(folder.encode()), scramble(state.encode()), scramble(disguise.encode('gbk'))]
    return lines


def rows(path):
    """Each row of a list file as (folder, state word, disguise name), unscrambled bytes."""
    lines = open(path, 'rb').read().split(b'\r\n')
    for i in range(0, len(lines) - 3, 4):
        yield scramble(lines[i + 1]), scramble(lines[i + 2]), scramble(lines[i + 3])
