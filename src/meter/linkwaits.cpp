/*
 * Holds the wait times of the links within fixed limits and picks the first and repeat wait that
 * suit a link's kind.
 */
#include "linkwaits.h"

#include "meterconnection.h"

#include <algorithm>

LinkWaits LinkWaits::clamped() const {
    LinkWaits w;
    w.com1 = std::clamp(com1, 20, 5000);
    w.com2 = std::clamp(com2, 5, 2000);
    w.modem1 = std::clamp(modem1, 100, 5000);
    w.modem2 = std::clamp(modem2, 50, 2000);
    w.tcp1 = std::clamp(tcp1, 100, 5000);
    w.tcp2 = std::clamp(tcp2, 50, 2000);
    return w;
}

WaitPair ChannelWaits(const MeterConnection& c, const LinkWaits& waits) {
    if (c.IsTcp) return {waits.tcp1, waits.tcp2};
    if (c.IsSerial && c.ViaModem) return {waits.modem1, waits.modem2};
    if (c.IsSerial) return {waits.com1, waits.com2};
    // A connection marked neither TCP nor serial gets zero for both waits.
    return {};
}
