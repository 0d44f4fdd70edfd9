#include "LinkHarness.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace linktest {

bool LinkFixture::openLikeTheWatch()
{
    QFuture<bool> opened = QtConcurrent::run([this] { return m_link->readDevHandle(); });
    EXPECT_TRUE(spinUntil([&] { return opened.isFinished(); }));
    return opened.result();
}

} // namespace linktest
