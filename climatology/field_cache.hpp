#pragma once
// The fields of a climatology, read once for all the runs that use them.
//
// The runs of one time step and level (one per hemisphere) follow each
// other in run order and go to different workers. The first worker to ask
// for the field reads it (the file's lock held only for the read itself);
// the others wait for that read and share the field, read-only. When the
// last of them lets go, the field's buffers go back to a pool for the next
// field, so that the workers neither allocate nor zero-fill a field per run.
// Memory: at most one field per worker in use, and as many in the pool.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "extraction/field_reader.hpp"

namespace tonguescan::climatology {

class FieldCache {
 public:
  explicit FieldCache(const extraction::FieldReader& reader) : reader_(reader) {}
  FieldCache(const FieldCache&) = delete;
  FieldCache& operator=(const FieldCache&) = delete;

  // A field held by one run; released by the destructor.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : cache_(other.cache_), slot_(other.slot_) { other.cache_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    const extraction::HorizontalField& field() const;

   private:
    friend class FieldCache;
    struct Slot;
    Lease(FieldCache* cache, Slot* slot) : cache_(cache), slot_(slot) {}
    FieldCache* cache_;
    Slot* slot_;
  };

  // The field of time step t and level k, for one of `uses` runs that will
  // ask for it (1 or more). Read by the first of them; the reader's
  // FieldError, if any, is thrown to each of them.
  Lease get(std::size_t t, std::size_t k, std::size_t uses);

 private:
  struct Buffers {
    extraction::HorizontalField field;
    std::vector<double> raw;  // the file's values, before unpacking
  };
  void release(Lease::Slot* slot);

  const extraction::FieldReader& reader_;
  std::mutex mutex_;
  std::condition_variable read_done_;
  std::vector<std::unique_ptr<Lease::Slot>> slots_;
  std::vector<std::unique_ptr<Buffers>> pool_;
};

struct FieldCache::Lease::Slot {
  std::size_t t = 0, k = 0;
  std::size_t asks_left = 0;  // runs still to ask
  std::size_t holders = 0;
  bool ready = false;
  std::exception_ptr error;
  std::unique_ptr<Buffers> buffers;
};

}  // namespace tonguescan::climatology
