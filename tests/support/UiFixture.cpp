#include "support/UiFixture.h"

#include <QTest>

namespace cm::test {

void UiFixture::QTest_qWait(int ms)
{
    QTest::qWait(ms);
}

}  // namespace cm::test
