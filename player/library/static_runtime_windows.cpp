// On Windows the C++ runtime is linked into the library, so each mapping starts one of its own.
// Its emergency pool for exceptions (about 72 KB, allocated as the runtime starts) has no
// destructor: without this, every release of a mapping would leave it behind. Nothing throws in
// here (the library is built without exceptions), so the pool can go with the mapping's detach.
namespace __gnu_cxx {
void __freeres();  // libstdc++'s own release of what it keeps for the whole run (eh_alloc.cc)
}

namespace {

__attribute__((destructor)) void free_runtime_pool() { __gnu_cxx::__freeres(); }

}  // namespace
