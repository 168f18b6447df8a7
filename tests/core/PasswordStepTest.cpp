/*
 * Drives PasswordStep against a user password file written by the shared store fixture: each fresh
 * step counts tries down from kTries as check() answers typed passwords, and a check that throws
 * must leave the count alone.
 */
#include "app/PasswordStep.h"

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "store/PasswordFile.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

class PasswordStepTest : public test::StoreFixture {};

TEST_F(PasswordStepTest, FourTriesEachWrongOneToldWithWhatIsLeft)
{
    ASSERT_TRUE(store::WritePasswordFile(ctx, userFile(), "tavrin", ""));
    using V = PasswordStep::Verdict;
    // Each row types its passwords into one fresh step; an accepted first try still leaves all 4
    // tries, and a fourth wrong one is refused with 0 left.
    const struct {
        std::vector<const char*> typed;
        std::vector<V> verdicts;
        int left;  // after the last try
    } cases[] = {
        {{"tavrin"}, {V::Accepted}, 4},
        {{"a", "tavrin"}, {V::TryAgain, V::Accepted}, 3},
        {{"a", "b", "c", "tavrin"}, {V::TryAgain, V::TryAgain, V::TryAgain, V::Accepted}, 1},
        {{"a", "b", "c", "d"}, {V::TryAgain, V::TryAgain, V::TryAgain, V::Refused}, 0},
    };
    for (const auto& c : cases) {
        PasswordStep step;
        std::vector<V> verdicts;
        for (const char* typed : c.typed)
            verdicts.push_back(step.check(ctx, userFile(), typed));
        EXPECT_EQ(verdicts, c.verdicts) << c.typed.size();
        EXPECT_EQ(step.triesLeft(), c.left);
    }
    PasswordStep step;
    step.check(ctx, userFile(), "wrong");
    // One wrong try leaves 3, which the message reports; restart() then gives every try back.
    EXPECT_EQ(step.wrongMessage(), "   The password is wrong.\rPlease input it again.\rYou can input it for 3 times.");
    step.restart();
    EXPECT_EQ(step.triesLeft(), PasswordStep::kTries);
}

TEST_F(PasswordStepTest, ACheckThatCannotBeMadeUsesUpNoTry)
{
    PasswordStep step;
    dir.makeDir("Image/Sub..");
    dir.writeFile("Image/Sub../User.1V1", std::string(1 << 20, 'x'));  // too large to be read
    EXPECT_ANY_THROW(step.check(ctx, userFile(), "tavrin"));
    EXPECT_EQ(step.triesLeft(), PasswordStep::kTries);
}

}  // namespace
}  // namespace cm::app
