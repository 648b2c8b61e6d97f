#pragma once

#include <chrono>

namespace quirrel {

using Millis = std::chrono::milliseconds;

// Every time-out and period of the program in one place, so tests can run them in milliseconds.
struct Durations {
    Millis identify{1000};      // identify on an editor page
    Millis probeIdentify{700};  // identify of a generic "usb-midi" port by the home page
    Millis read{2000};          // per read chunk
    Millis write{10000};        // per write chunk and per commit
    Millis erase{30000};
    Millis minScan{1000};       // a scan never publishes earlier, so the spinner never flickers
    Millis portPoll{2000};
    Millis midiRelist{1000};    // the MIDI backend re-lists its ports (RtMidi reports no changes; JACK
                                // does while a port is open)
    Millis midiRetry{10000};    // without a MIDI system, how often the port service looks for one
    Millis setupDebounce{500};
    Millis pagePoll{1000};
    Millis sectionAhead{0};     // after a page's load, between building one unvisited section's rows
                                // and the next, while the loop is idle
    Millis stopWait{3000};      // on a stop signal, the way out waits this long for the writes on their way
    Millis stopMargin{2000};    // and the process ends itself this much after that and a farewell's write,
                                // if the way out has not ended
    Millis jackCall{1000};      // a call that needs the JACK server's answer (a client opened, a port
                                // registered, a connection made) fails when none came within this long
    Millis afterFirstFrame{250}; // what waits for the first frame (the MIDI system, the update check)
                                 // starts this long after it was sent, not beside the display drawing it
    Millis httpConnect{5000};
    Millis httpTransfer{10000}; // bound on a manifest fetch that connected but never answers
    Millis notice{3000};        // how long a floating notice stays on screen
    Millis comboRefusalNotice{4000}; // the refusal of a repeated modifier in a key combination
};

// The program's durations. Tests shorten them; the application never changes them.
Durations& timing();

} // namespace quirrel
