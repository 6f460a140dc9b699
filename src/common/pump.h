#pragma once

// Lets pending window messages run at the fixed points of a long command and during the waits of a
// meter exchange. The desktop program pumps its event loop; the command line and most tests do nothing.
class Pump {
public:
    virtual ~Pump() = default;
    virtual void pump() {}
};
