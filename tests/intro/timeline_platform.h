// A headless backend that keeps a timeline, by the headless clock, of what the program presents,
// sleeps and plays, and lets a test press keys at chosen points of it. The intro sequences' tests
// run the whole program on it.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "present/forwarding_platform.h"
#include "present/headless_platform.h"
#include "present/sound_mixer.h"

namespace intro_test {

struct Event {
  enum class Kind { phase, present, sleep, sound };
  Kind kind = Kind::phase;
  std::string phase;         // the phase it happened in
  std::int64_t value = 0;    // present: frame of the phase; sleep: milliseconds; sound: id
  std::uint64_t time = 0;    // headless clock, nanoseconds
  std::string text() const;  // "present 3", "sleep 400", "sound 1", "phase boot"
};

inline std::string Event::text() const {
  switch (kind) {
    case Kind::phase: return "phase " + phase;
    case Kind::present: return "present " + std::to_string(value);
    case Kind::sleep: return "sleep " + std::to_string(value);
    case Kind::sound: return "sound " + std::to_string(value);
  }
  return {};
}

struct TickRead {
  std::string phase;
  std::uint32_t value = 0;
};

// Owns the headless backend ahead of the forwarder that is handed it: a base is built before
// the derived class's members.
struct HeadlessOwner {
  present::HeadlessPlatform inner;
};

class TimelinePlatform final : public HeadlessOwner, public present::ForwardingPlatform {
 public:
  std::vector<Event> events;
  std::vector<TickRead> ticks;
  // Called after each event is recorded; may press keys or move the clock.
  std::function<void(TimelinePlatform&, const Event&)> on_event;

  explicit TimelinePlatform(std::initializer_list<std::int32_t> watched_sounds = {})
      : ForwardingPlatform(inner), watched_(watched_sounds) {}

  // The key event reaches the program at its next look at the system's events.
  void inject_key(std::int32_t key, bool down) { injected_.push_back(present::SystemEvent::key_event(key, down)); }
  std::vector<Event> in_phase(const std::string& phase) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.phase == phase) out.push_back(e);
    return out;
  }

  bool present(const present::Surface& frame) override {
    note_sounds();
    if (!inner.present(frame)) return false;
    record(Event::Kind::present, inner.frames_in_phase());
    return true;
  }
  void pump_events(std::vector<present::SystemEvent>& out) override {
    note_sounds();
    inner.pump_events(out);
    out.insert(out.end(), injected_.begin(), injected_.end());
    injected_.clear();
  }
  std::uint64_t counter() override {
    note_sounds();
    return inner.counter();
  }
  std::uint32_t ticks_ms() override {
    note_sounds();
    const std::uint32_t value = inner.ticks_ms();
    ticks.push_back({inner.phase(), value});
    return value;
  }
  void sleep_ms(std::uint32_t ms) override {
    note_sounds();
    record(Event::Kind::sleep, ms);
    inner.sleep_ms(ms);
  }
  void wait_until(std::uint64_t counter_value) override {
    note_sounds();
    inner.wait_until(counter_value);
  }
  bool open_audio(present::SoundMixer& mixer) override {
    mixer_ = &mixer;
    return true;
  }
  void close_audio() override { mixer_ = nullptr; }
  void begin_phase(std::string_view name) override {
    inner.begin_phase(name);
    record(Event::Kind::phase, 0);
  }

 private:
  // Nothing mixes headless, so a started voice stays until stopped: each one found is one
  // play_sound since the last look, which is noted and silenced. The sequences always reach the
  // platform between two plays.
  void note_sounds() {
    if (!mixer_) return;
    for (std::int32_t id : watched_) {
      if (!mixer_->playing(id)) continue;
      mixer_->stop(id);
      record(Event::Kind::sound, id);
    }
  }
  void record(Event::Kind kind, std::int64_t value) {
    events.push_back({kind, inner.phase(), value, inner.now()});
    if (on_event) on_event(*this, events.back());
  }

  std::vector<std::int32_t> watched_;
  std::vector<present::SystemEvent> injected_;
  present::SoundMixer* mixer_ = nullptr;
};

}  // namespace intro_test
