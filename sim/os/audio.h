// The wave audio devices of the simulated handheld: as many input and output
// devices as the profile's "wave" says ({"in": n, "out": n}; none without it).
//
// An output device plays the buffers written to it one after the other, in
// virtual time, at the byte rate of the format it was opened with. While a
// buffer plays, the device reads it from the program's memory; a buffer the
// program gave up before the device was done is counted as lost. A buffer is
// marked done (WHDR_DONE) when a wave call finds it played to the end.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/wince/wave.h"
#include "sim/handheld.h"

namespace sim {

class WaveAudio {
  public:
    explicit WaveAudio(Handheld& machine);
    ~WaveAudio();
    WaveAudio(const WaveAudio&) = delete;
    WaveAudio& operator=(const WaveAudio&) = delete;

    uint32_t inDevices() const { return in_; }
    uint32_t outDevices() const { return out_; }

    MMRESULT open(HWAVEOUT* handle, uint32_t device, const WAVEFORMATEX* format);
    MMRESULT prepare(HWAVEOUT handle, WAVEHDR* header, uint32_t size);
    MMRESULT unprepare(HWAVEOUT handle, WAVEHDR* header, uint32_t size);
    MMRESULT write(HWAVEOUT handle, WAVEHDR* header, uint32_t size);
    MMRESULT reset(HWAVEOUT handle);
    MMRESULT close(HWAVEOUT handle);

    // What a test can see: open outputs, buffers still queued, bytes the
    // devices have read, bytes they could not read (the buffer was gone).
    size_t openOutputs() const;
    size_t queuedBuffers() const;
    uint64_t bytesPlayed() const;
    uint64_t bytesLost() const;

  private:
    struct Queued {
        WAVEHDR* header;
        uint64_t endNs; // when the device reaches its end
    };
    struct Output {
        WAVEFORMATEX format{};
        std::deque<Queued> queue;
    };

    Output* find(HWAVEOUT handle);
    // Marks the buffers played by now as done; reads what they held.
    void advance(Output& out, uint64_t now);
    void play(const Queued& q, uint32_t bytes);

    Handheld& machine_;
    uint32_t in_ = 0, out_ = 0;
    mutable std::mutex lock_;
    std::map<HWAVEOUT, std::unique_ptr<Output>> outputs_;
    uint64_t played_ = 0, lost_ = 0;
};

} // namespace sim
