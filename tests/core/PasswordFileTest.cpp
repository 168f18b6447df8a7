/*
 * Checks the password file: WritePasswordFile stores a user name line and a salted hash line,
 * CheckPassword compares typed text with it, and IsDefaultPassword keeps a memo of its answer
 * beside the file. Files in the older form are still accepted and are rewritten with a hash on the
 * first correct check, while a wrong password leaves them untouched. Input that cannot be stored
 * is refused with a message, a failed write throws, and in both cases the earlier file and its
 * password stay in force.
 */
#include "store/PasswordFile.h"

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "platform/TextLines.h"
#include "store/Messages.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

class PasswordFileTest : public test::StoreFixture {
protected:
    // Splits the raw file into lines and decodes each with the store's line key, so tests can read
    // the user line and the hash line.
    std::vector<std::string> decodedLines(const std::string& file)
    {
        const std::string bytes = TempDir::readFile(file);
        platform::TextLineReader reader(bytes);
        std::vector<std::string> lines;
        while (!reader.atEnd())
            lines.push_back(DecodeLine(reader.readLine(), ctx.lineKey));
        return lines;
    }
    // A file of the old form: the password itself, scrambled.
    void writeLegacy(std::string_view bytes)
    {
        // The bytes go to the file unchanged, so each case controls exactly what the old form
        // holds.
        dir.makeDir("Image/Sub..");
        dir.writeFile("Image/Sub../User.1V1", bytes);
    }
};

TEST_F(PasswordFileTest, DefaultFileHoldsAnEmptyUserAndAHashNotThePassword)
{
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(), kDefaultPassword, ""));
    const auto lines = decodedLines(userFile());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(lines[1].starts_with("$argon2id$")) << "line 2 must be a salted hash";
    EXPECT_EQ(TempDir::readFile(userFile()).find("tavrin"), std::string::npos);
    // The empty user line leaves nothing but its line end, so the raw file opens with "\r\n".
    EXPECT_EQ(TempDir::readFile(userFile()).substr(0, 2), "\r\n");
}

TEST_F(PasswordFileTest, CheckMatchesExactlyTheStoredPassword)
{
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(), kDefaultPassword, ""));
    struct Case {
        std::string typed;
        bool accepted;
    };
    // Only the exact text is accepted: a change of case, a trailing space, the empty string and a
    // prefix are all rejected.
    const Case cases[] = {{"tavrin", true}, {"Tavrin", false}, {"tavrin ", false}, {"", false}, {"tavri", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckPassword(ctx, userFile(), c.typed), c.accepted) << '"' << c.typed << '"';
}

TEST_F(PasswordFileTest, TheDefaultPasswordAnswerIsKeptForAnUnchangedFileOnly)
{
    dir.makeDir("Image/Sub..");
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(), kDefaultPassword, ""));
    // The memo is kept in its own file, next to the password file.
    const std::string memo = DefaultPasswordMemoPath(userFile());
    EXPECT_TRUE(IsDefaultPassword(ctx, userFile(), kDefaultPassword));
    ASSERT_TRUE(fs.fileExists(memo));

    // The kept answer is taken as it stands while the file is unchanged: no new hash check.
    const std::string kept = TempDir::readFile(memo);
    std::string flipped = kept;
    // The password is still the default, so a false answer here can only come from the altered
    // memo; the real memo is restored after.
    flipped[flipped.size() - 3] = '0';
    fs.writeFileAtomic(memo, flipped);
    EXPECT_FALSE(IsDefaultPassword(ctx, userFile(), kDefaultPassword)) << "the memo was not used";
    fs.writeFileAtomic(memo, kept);

    enum class Change { DefaultSetting, DamagedMemo, NewPassword, BackToDefault };
    struct Case {
        const char* what;
        Change change;
        std::string_view defaultPassword;
        bool expected;
    };
    // The cases run in order and each builds on the one before: another default gives false, a
    // damaged memo is ignored and the answer worked out again, a new password gives false, and
    // writing the default again gives true because the file changed.
    const Case cases[] = {
        {"another default in the settings", Change::DefaultSetting, "quartz", false},
        {"a damaged memo", Change::DamagedMemo, kDefaultPassword, true},
        {"the password changed", Change::NewPassword, kDefaultPassword, false},
        {"changed back to the default", Change::BackToDefault, kDefaultPassword, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.change) {
        case Change::DefaultSetting:
            break;
        case Change::DamagedMemo:
            fs.writeFileAtomic(memo, "garbage");
            break;
        case Change::NewPassword:
            ASSERT_TRUE(WritePasswordFile(ctx, userFile(), "n3w", ""));
            break;
        case Change::BackToDefault:
            ASSERT_TRUE(WritePasswordFile(ctx, userFile(), kDefaultPassword, ""));
            break;
        }
        EXPECT_EQ(IsDefaultPassword(ctx, userFile(), c.defaultPassword), c.expected);
    }
}

TEST_F(PasswordFileTest, NewPasswordReplacesTheOldOne)
{
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(), kDefaultPassword, ""));
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(),
                                  "n\xC3\xA9w s\xF5"
                                  "cret",
                                  "ann"));
    EXPECT_TRUE(CheckPassword(ctx, userFile(),
                              "n\xC3\xA9w s\xF5"
                              "cret"));
    EXPECT_FALSE(CheckPassword(ctx, userFile(), kDefaultPassword));
    EXPECT_EQ(decodedLines(userFile())[0], "ann");
}

TEST_F(PasswordFileTest, MissingFileRejectsEveryPassword)
{
    // With no file every check fails, the empty password included.
    EXPECT_FALSE(CheckPassword(ctx, userFile(), kDefaultPassword));
    EXPECT_FALSE(CheckPassword(ctx, userFile(), ""));
}

TEST_F(PasswordFileTest, OldFormIsAcceptedAndUpgradedToAHash)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string password;
        std::string wrong;
    };
    // Old-form lines are encoded with a fixed key rather than ctx.lineKey. In the last two cases
    // the second line is missing, so the stored password counts as empty.
    const Case cases[] = {
        {"default", "\r\n" + EncodeLine("tavrin", 0xF5) + "\r\n", "tavrin", "TAVRIN"},
        {"with user", EncodeLine("bob", 0xF5) + "\r\n" + EncodeLine("p4ss", 0xF5) + "\r\n", "p4ss", "p4s"},
        {"empty file", "", "", "x"},
        {"one line", EncodeLine("bob", 0xF5) + "\r\n", "", " "},
    };
    for (const Case& c : cases) {
        writeLegacy(c.bytes);
        EXPECT_FALSE(CheckPassword(ctx, userFile(), c.wrong)) << c.name;
        EXPECT_EQ(TempDir::readFile(userFile()), c.bytes) << c.name << ": a failed check changes nothing";
        EXPECT_TRUE(CheckPassword(ctx, userFile(), c.password)) << c.name;
        EXPECT_TRUE(decodedLines(userFile())[1].starts_with("$argon2id$")) << c.name;
        EXPECT_TRUE(CheckPassword(ctx, userFile(), c.password)) << c.name;
        EXPECT_FALSE(CheckPassword(ctx, userFile(), c.wrong)) << c.name;
    }
}

TEST_F(PasswordFileTest, FailedUpgradeStillLetsTheUserInAndKeepsTheOldFile)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    const std::string legacy = "\r\n" + EncodeLine("tavrin", 0xF5) + "\r\n";
    writeLegacy(legacy);
    // The rewrite fails, yet CheckPassword still returns true and the old-form bytes stay as they
    // were.
    faulty.failWrite(1);
    EXPECT_TRUE(CheckPassword(faultyCtx, userFile(), "tavrin"));
    EXPECT_EQ(TempDir::readFile(userFile()), legacy);
}

TEST_F(PasswordFileTest, RefusesWhatCouldNotBeStoredAndKeepsTheOldFile)
{
    ASSERT_TRUE(WritePasswordFile(ctx, userFile(), "old", ""));
    const std::string before = TempDir::readFile(userFile());

    // 256 bytes is one too many, while 255 is accepted below. Each refusal returns false, posts
    // one message in call order and writes nothing.
    EXPECT_FALSE(WritePasswordFile(ctx, userFile(), std::string(256, 'p'), ""));
    EXPECT_FALSE(WritePasswordFile(ctx, userFile(), "new", "bad\xFFname"));
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{std::string(messages::kPasswordTooLong),
                                        std::string(messages::kUserNameUnstorable)}));
    EXPECT_EQ(TempDir::readFile(userFile()), before);

    EXPECT_TRUE(WritePasswordFile(ctx, userFile(), std::string(255, 'p'), ""));
    EXPECT_TRUE(CheckPassword(ctx, userFile(), std::string(255, 'p')));
}

TEST_F(PasswordFileTest, FailedWriteLeavesTheOldPasswordWorking)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    ASSERT_TRUE(WritePasswordFile(faultyCtx, userFile(), "old", ""));
    faulty.failWrite(1);
    // A failed write throws FileError rather than returning false, and the old password still
    // checks through the plain ctx.
    EXPECT_THROW(WritePasswordFile(faultyCtx, userFile(), "new", ""), platform::FileError);
    EXPECT_TRUE(CheckPassword(ctx, userFile(), "old"));
    EXPECT_TRUE(WritePasswordFile(faultyCtx, userFile(), "new", ""));
    EXPECT_TRUE(CheckPassword(ctx, userFile(), "new"));
}

}  // namespace
}  // namespace cm::store
