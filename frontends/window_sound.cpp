// The PC speaker: a square wave at the speaker's frequency, played through
// SDL audio. Without an audio device the speaker is silent.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "frontends/window_internal.h"
#include "machine/machine.h"

namespace platform::window {
namespace {

constexpr int SampleRate = 48000;
constexpr int BufferSamples = 512;  // about 11 ms
constexpr int16_t Amplitude = 5000;

struct Sound {
    SDL_AudioDeviceID device = 0;
    int rate = SampleRate;
    // Written by the program's thread, read by the audio thread.
    std::atomic<uint32_t> frequency{0};
    // The wave's phase as a fraction of 2^32; audio thread only.
    uint32_t phase = 0;
};

Sound TheSound;

void FillSamples(void*, Uint8* stream, int length) {
    auto& sound = TheSound;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(int16_t));
    const uint64_t frequency = sound.frequency.load(std::memory_order_relaxed);
    const auto step = static_cast<uint32_t>((frequency << 32) / static_cast<uint64_t>(sound.rate));
    for (int i = 0; i < count; ++i) {
        sound.phase += step;
        samples[i] = (sound.phase & 0x80000000u) != 0 ? -Amplitude : Amplitude;
    }
}

// The audio libraries report a machine without sound on stderr; for the
// speaker that is silence, not an error, so stderr is muted while they try.
int MuteStderr() {
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void RestoreStderr(int saved) {
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
}

SDL_AudioDeviceID OpenDevice(int& rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = BufferSamples;
    wanted.callback = FillSamples;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    rate = obtained.freq;
    return device;
}

}  // namespace

void OpenSound() {
    auto& sound = TheSound;
    sound.frequency = 0;
    const int saved = MuteStderr();
    sound.device = OpenDevice(sound.rate);
    RestoreStderr(saved);
}

void CloseSound() {
    auto& sound = TheSound;
    if (sound.device == 0) return;
    SDL_CloseAudioDevice(sound.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.device = 0;
}

// Tones the wave cannot carry (above half the sample rate) are silence.
void UpdateTone() {
    auto& sound = TheSound;
    if (sound.device == 0) return;
    uint32_t frequency = TheMachine.speaker.frequency;
    if (frequency * 2 >= static_cast<uint32_t>(sound.rate)) frequency = 0;
    sound.frequency.store(frequency, std::memory_order_relaxed);
    SDL_PauseAudioDevice(sound.device, frequency == 0 ? 1 : 0);
}

}  // namespace platform::window
