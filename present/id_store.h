// The table behind every id-keyed object (windows, sprites, quads, images, sounds).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace present {

inline constexpr std::int32_t fresh_id = -1;

// Creating under an id that holds an object releases the old one first; id -1 asks for a fresh
// id from a range the program's own ids never reach; looking up an empty id finds nothing.
template <typename T>
class IdStore {
 public:
  T* find(std::int32_t id) {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
  }
  const T* find(std::int32_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
  }

  // Stores obj under id (or under a fresh id for -1) and returns the id used.
  std::int32_t put(std::int32_t id, T obj) {
    if (id == fresh_id) id = next_fresh();
    objects_.erase(id);
    objects_.emplace(id, std::move(obj));
    return id;
  }

  void release(std::int32_t id) { objects_.erase(id); }
  void clear() { objects_.clear(); }
  std::size_t size() const { return objects_.size(); }

  template <typename F>
  void for_each(F&& f) {
    for (auto& [id, obj] : objects_) f(id, obj);
  }

  std::int32_t next_fresh() {
    // Skip ids an explicit caller happened to take, so a fresh id never collides.
    while (objects_.contains(fresh_next_)) ++fresh_next_;
    return fresh_next_++;
  }

 private:
  static constexpr std::int32_t first_fresh = 0x40000000;
  std::unordered_map<std::int32_t, T> objects_;
  std::int32_t fresh_next_ = first_fresh;
};

}  // namespace present
