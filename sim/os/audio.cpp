/*
 * Simulates wave output on the machine's virtual clock without producing sound. The profile fixes
 * the device counts; open makes a record per output, and write gives each buffer an end time
 * behind the one queued before it. No timer runs: unprepare, write, reset and close first call
 * advance, which retires the buffers whose end time has passed and lets play count their bytes as
 * read or lost. A header therefore goes through prepare, write and unprepare, and its WHDR_INQUEUE
 * flag stays set until one of those calls retires it. One mutex guards the outputs and both
 * counters.
 */
#include "sim/os/audio.h"

#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/mmu.h"
#include "sim/profile.h"

namespace sim {

WaveAudio::WaveAudio(Handheld& machine) : machine_(machine) {
    auto it = machine.profile().find("wave");
    if (it != machine.profile().end() && it->is_object()) {
        in_ = u32(*it, "in", 0);
        out_ = u32(*it, "out", 0);
    }
}

WaveAudio::~WaveAudio() = default;

// Callers hold lock_. The handle is only compared as a map key and not dereferenced, so a closed
// or made-up handle gives nullptr.
WaveAudio::Output* WaveAudio::find(HWAVEOUT handle) {
    auto it = outputs_.find(handle);
    return it == outputs_.end() ? nullptr : it->second.get();
}

MMRESULT WaveAudio::open(HWAVEOUT* handle, uint32_t device, const WAVEFORMATEX* format) {
    if (!handle || !format) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (out_ == 0) return MMSYSERR_NODRIVER;
    // Each open makes its own record, so one device number, or WAVE_MAPPER, can be open several
    // times at once.
    if (device != WAVE_MAPPER && device >= out_) return MMSYSERR_BADDEVICEID;
    const WAVEFORMATEX& f = *format;
    // The derived fields must agree with the basic ones: 22050 Hz, 16-bit stereo needs a block of
    // 4 bytes and 88200 bytes per second. This also keeps nAvgBytesPerSec above zero, which write
    // divides by.
    const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
                     (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
                     f.nSamplesPerSec >= 4000 && f.nSamplesPerSec <= 48000 &&
                     f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
                     f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
    if (!pcm) return WAVERR_BADFORMAT;
    std::lock_guard lock(lock_);
    auto out = std::make_unique<Output>();
    out->format = f;
    // The record's address is the handle: unique while it is open.
    HWAVEOUT h = reinterpret_cast<HWAVEOUT>(out.get());
    outputs_[h] = std::move(out);
    *handle = h;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveAudio::prepare(HWAVEOUT handle, WAVEHDR* header, uint32_t size) {
    std::lock_guard lock(lock_);
    if (!find(handle)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || header->dwBufferLength == 0 || !header->lpData)
        return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveAudio::unprepare(HWAVEOUT handle, WAVEHDR* header, uint32_t size) {
    std::lock_guard lock(lock_);
    Output* out = find(handle);
    if (!out) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // Retires finished buffers first, so that a buffer whose time is up is not refused as still
    // playing.
    advance(*out, machine_.clock().nowNs());
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveAudio::write(HWAVEOUT handle, WAVEHDR* header, uint32_t size) {
    std::lock_guard lock(lock_);
    Output* out = find(handle);
    if (!out) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    const uint64_t now = machine_.clock().nowNs();
    advance(*out, now);
    // After advance, a queue that is not empty ends later than now, so the new buffer follows
    // without a gap; an empty queue starts at once.
    const uint64_t start = out->queue.empty() ? now : out->queue.back().endNs;
    // 44100 bytes at 88200 bytes per second last 500000000 ns. The 64-bit product holds even the
    // largest 32-bit length.
    const uint64_t ns =
        uint64_t(header->dwBufferLength) * 1000000000ull / out->format.nAvgBytesPerSec;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // The queue keeps the pointer, not a copy, so the header must stay valid until it is retired
    // or reset.
    out->queue.push_back({header, start + ns});
    return MMSYSERR_NOERROR;
}

MMRESULT WaveAudio::reset(HWAVEOUT handle) {
    std::lock_guard lock(lock_);
    Output* out = find(handle);
    if (!out) return MMSYSERR_INVALHANDLE;
    const uint64_t now = machine_.clock().nowNs();
    // Buffers that ended by now still go through play and are counted; only the rest are dropped
    // uncounted.
    advance(*out, now);
    // What has not played is not read: the buffers come back at once.
    for (const Queued& q : out->queue)
        q.header->dwFlags = (q.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    out->queue.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveAudio::close(HWAVEOUT handle) {
    std::lock_guard lock(lock_);
    Output* out = find(handle);
    if (!out) return MMSYSERR_INVALHANDLE;
    advance(*out, machine_.clock().nowNs());
    // Erasing the record would drop queued headers with WHDR_INQUEUE still set, so the queue must
    // be empty, by playing out or by reset.
    if (!out->queue.empty()) return WAVERR_STILLPLAYING;
    outputs_.erase(handle);
    return MMSYSERR_NOERROR;
}

// Callers hold lock_. End times do not decrease along the queue, so the loop can stop at the first
// unfinished buffer.
void WaveAudio::advance(Output& out, uint64_t now) {
    while (!out.queue.empty() && out.queue.front().endNs <= now) {
        const Queued q = out.queue.front();
        out.queue.pop_front();
        play(q, q.header->dwBufferLength);
        q.header->dwFlags = (q.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
}

// The device reads the buffer page by page from the program's memory.
void WaveAudio::play(const Queued& q, uint32_t bytes) {
    Mmu& mmu = machine_.mmu();
    const uint32_t page = Mmu::kPageSize;
    uint64_t va = q.header->lpData;
    const uint64_t end = va + bytes;
    while (va < end) {
        const uint64_t next = std::min<uint64_t>((va / page + 1) * page, end);
        // relocate picks the program's slot for low addresses, whichever process's slot the PID
        // register holds.
        if (va <= 0xFFFFFFFFu && mmu.translate(mmu.relocate(uint32_t(va))))
            played_ += next - va;
        else
            lost_ += next - va;
        va = next;
    }
}

size_t WaveAudio::openOutputs() const {
    std::lock_guard lock(lock_);
    return outputs_.size();
}

size_t WaveAudio::queuedBuffers() const {
    std::lock_guard lock(lock_);
    size_t n = 0;
    for (const auto& [h, out] : outputs_)
        n += out->queue.size();
    return n;
}

uint64_t WaveAudio::bytesPlayed() const {
    std::lock_guard lock(lock_);
    return played_;
}

uint64_t WaveAudio::bytesLost() const {
    std::lock_guard lock(lock_);
    return lost_;
}

} // namespace sim
