#include "store/PasswordFile.h"

#include <sodium.h>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextLines.h"
#include "store/DataPaths.h"
#include "store/LineScrambler.h"
#include "store/Messages.h"

namespace cm::store {

namespace {

constexpr std::string_view kHashPrefix = "$argon2id$";
// Two scrambled lines of at most 255 bytes; anything much larger is not a password file.
constexpr std::uint64_t kMaxPasswordFileBytes = 64 * 1024;

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw StoreError("The password library could not be initialised.");
}

/// Wipes a string's bytes when it goes out of scope.
class Wiped final {
public:
    explicit Wiped(std::string& text)
        : m_text(text)
    {
    }
    ~Wiped() { sodium_memzero(m_text.data(), m_text.size()); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    std::string& m_text;
};

bool legacyMatches(std::string_view stored, std::string_view password)
{
    return stored.size() == password.size() && sodium_memcmp(stored.data(), password.data(), stored.size()) == 0;
}

}  // namespace

bool CheckPassword(const StoreContext& ctx, const std::string& file, std::string_view password)
{
    if (!ctx.fs.fileExists(file))
        return false;
    std::string bytes = ctx.fs.readFile(file, kMaxPasswordFileBytes);
    Wiped wipeBytes(bytes);
    platform::TextLineReader reader(bytes);
    std::string userName = DecodeLine(reader.readLine(), ctx.lineKey);
    std::string stored = DecodeLine(reader.readLine(), ctx.lineKey);
    Wiped wipeStored(stored);

    if (stored.starts_with(kHashPrefix)) {
        initSodium();
        return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
    }

    if (!legacyMatches(stored, password))
        return false;
    // Upgrade the old form now that we know the password. A failed upgrade does not fail the
    // check: the old file is still whole, and the next check tries again.
    try {
        WritePasswordFile(ctx, file, password, userName);
    } catch (const platform::FileError&) {
    } catch (const StoreError&) {
    }
    return true;
}

std::string DefaultPasswordMemoPath(const std::string& file)
{
    return file + ".memo";
}

namespace {

// Names the file's exact bytes together with the default password asked about.
std::string memoKey(std::string_view bytes, std::string_view defaultPassword)
{
    initSodium();
    unsigned char digest[32];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const unsigned char separator = 0;
    crypto_generichash_update(&state, &separator, 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(defaultPassword.data()),
                              defaultPassword.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace

bool IsDefaultPassword(const StoreContext& ctx, const std::string& file, std::string_view defaultPassword)
{
    if (!ctx.fs.fileExists(file))
        return false;
    const std::string memo = DefaultPasswordMemoPath(file);
    const std::string key = memoKey(ctx.fs.readFile(file, kMaxPasswordFileBytes), defaultPassword);
    if (ctx.fs.fileExists(memo)) {
        try {
            const std::string kept = ctx.fs.readFile(memo, 256);
            if (kept == key + "\r\n1\r\n")
                return true;
            if (kept == key + "\r\n0\r\n")
                return false;
        } catch (const platform::FileError&) {
        }
    }
    const bool isDefault = CheckPassword(ctx, file, defaultPassword);
    // The check may have rewritten an old-form file: the memo names what is there now.
    try {
        const std::string now = memoKey(ctx.fs.readFile(file, kMaxPasswordFileBytes), defaultPassword);
        ctx.fs.writeFileAtomic(memo, now + (isDefault ? "\r\n1\r\n" : "\r\n0\r\n"));
    } catch (const platform::FileError&) {
        // Without the memo the next showing checks again; nothing else depends on it.
    }
    return isDefault;
}

bool WritePasswordFile(const StoreContext& ctx, const std::string& file, std::string_view password,
                       std::string_view userName)
{
    if (password.size() > kMaxStoredText) {
        ctx.notifier.showMessage(std::string(messages::kPasswordTooLong));
        return false;
    }
    if (checkStorable(userName, ctx.lineKey) != TextProblem::None) {
        ctx.notifier.showMessage(std::string(messages::kUserNameUnstorable));
        return false;
    }
    initSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw StoreError("The password could not be hashed (out of memory).");
    const std::string_view hashText(hash);
    if (checkStorable(hashText, ctx.lineKey) != TextProblem::None)
        throw StoreError("The password hash cannot be stored with this line key.");

    platform::TextLineWriter writer;
    writer.writeLine(EncodeLine(userName, ctx.lineKey));
    writer.writeLine(EncodeLine(hashText, ctx.lineKey));
    EnsureDataDirectory(ctx.fs, file);
    ctx.fs.writeFileAtomic(file, writer.bytes());
    return true;
}

}  // namespace cm::store
