#pragma once

#if defined(__linux__)

#include <QByteArrayList>
#include <QList>
#include <functional>
#include <sys/types.h>

namespace quirrel::test {

// The running processes whose arguments and parent match, as /proc tells them.
QList<pid_t> processesWhere(const std::function<bool(const QByteArrayList& arguments, pid_t parent)>& match);

} // namespace quirrel::test

#endif
