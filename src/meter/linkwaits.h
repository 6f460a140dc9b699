#pragma once

struct MeterConnection;

// The six wait times of the meter links, in milliseconds: first wait (before the first look for an
// answer) and repeat wait (between later looks) of the direct serial link, the modem link and the TCP
// link. Every value is held within the range of its control on the settings page.
struct LinkWaits {
    int com1 = 50;
    int com2 = 10;
    int modem1 = 500;
    int modem2 = 100;
    int tcp1 = 300;
    int tcp2 = 50;

    // Holds every value within its range (20..5000, 5..2000, 100..5000, 50..2000, 100..5000, 50..2000).
    LinkWaits clamped() const;
};

struct WaitPair {
    int first = 0;
    int repeat = 0;
};

// The wait pair for a link: TCP, else serial through a modem, else direct serial.
WaitPair ChannelWaits(const MeterConnection& c, const LinkWaits& waits);
