#pragma once
// A way in opened as the program opens one, for the probes: Qt's loop runs
// until the way is told (at once for a way that waits for no desktop).

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <string>

#include "platform/linux/linux_pointer.h"

template <typename Start>
std::unique_ptr<PointerWay> AwaitWay(Start start, std::string& reason)
{
    bool told = false;
    std::unique_ptr<PointerWay> way;
    const std::unique_ptr<WayOpening> opening = start([&](std::unique_ptr<PointerWay> opened, const std::string& why) {
        told = true;
        way = std::move(opened);
        reason = why;
    });
    if (!told && QCoreApplication::instance() == nullptr) {
        reason = "this way needs the Qt application, which the probe did not make";
        return nullptr;
    }
    while (!told)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return way;
}
