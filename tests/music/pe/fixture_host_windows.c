/* fixture_host.dll as a real Windows library, for the PE loader's tests in the Windows build: what
   the Linux tests' stand-in table gives the test libraries (host_value by ordinal 11 only, as
   fixture_host.def says), plus a record of what they told it, which the test program reads. */
#define MOST_EVENTS 64

struct HostEvent {
  int what; /* 0: the entry point, 1 or 2: that TLS callback */
  void* base;
  unsigned reason;
};

static struct HostEvent events[MOST_EVENTS];
static int event_count;
static int attach_answer = 1;

static void note(int what, void* base, unsigned reason) {
  if (event_count < MOST_EVENTS) {
    events[event_count].what = what;
    events[event_count].base = base;
    events[event_count].reason = reason;
  }
  ++event_count; /* counts past the end, so a flood shows */
}

int host_note(void* base, unsigned reason) {
  note(0, base, reason);
  return reason == 1 ? attach_answer : 1;
}
void host_tls(int which, unsigned reason) { note(which, 0, reason); }
int host_value(void) { return 42; }

/* For the test program: forgets what was told and sets the answer to the next attaches. */
__declspec(dllexport) void host_reset(int answer_to_attach) {
  event_count = 0;
  attach_answer = answer_to_attach;
}
/* What was told since the last reset: the count, and the events themselves up to MOST_EVENTS. */
__declspec(dllexport) int host_events(const struct HostEvent** out) {
  *out = events;
  return event_count;
}
