/*
 * Lends out fields that are read once and shared. A call to get either joins a slot already opened
 * for the same step and level and waits for its read, or opens one and reads into it. The Lease it
 * returns calls release when destroyed, and the slot is retired once it has no holder and no ask
 * left. One mutex guards the slots, their counts and the pool.
 */
#include "climatology/field_cache.hpp"

#include <algorithm>

namespace tonguescan::climatology {

FieldCache::Lease::~Lease() {
  if (cache_ != nullptr) cache_->release(slot_);
}

const extraction::HorizontalField& FieldCache::Lease::field() const { return slot_->buffers->field; }

FieldCache::Lease FieldCache::get(std::size_t t, std::size_t k, std::size_t uses) {
  std::unique_lock lock(mutex_);
  for (const auto& owned : slots_) {
    Lease::Slot* s = owned.get();
    if (s->t != t || s->k != k || s->asks_left == 0) continue;
    --s->asks_left;
    ++s->holders;
    read_done_.wait(lock, [&] { return s->ready; });
    if (s->error) {
      const std::exception_ptr error = s->error;
      // release locks the same mutex, so it must be free here.
      lock.unlock();
      release(s);
      std::rethrow_exception(error);
    }
    return Lease(this, s);
  }
  auto slot = std::make_unique<Lease::Slot>();
  slot->t = t;
  slot->k = k;
  slot->asks_left = std::max<std::size_t>(uses, 1) - 1;
  slot->holders = 1;
  if (!pool_.empty()) {
    slot->buffers = std::move(pool_.back());
    pool_.pop_back();
  } else {
    slot->buffers = std::make_unique<Buffers>();
  }
  Lease::Slot* s = slot.get();
  slots_.push_back(std::move(slot));
  // Made before the read, so that a throw below still gives the hold back.
  Lease lease(this, s);
  lock.unlock();
  // The slot is this run's alone until it is ready: no lock for the read.
  std::exception_ptr error;
  try {
    reader_.read(t, k, s->buffers->field, &s->buffers->raw);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  s->ready = true;
  s->error = error;
  lock.unlock();
  read_done_.notify_all();
  if (error) std::rethrow_exception(error);
  return lease;
}

void FieldCache::release(Lease::Slot* slot) {
  std::lock_guard lock(mutex_);
  // With uses = 3, a first holder that finishes early leaves asks_left at 2, and the slot stays
  // for the others.
  if (--slot->holders > 0 || slot->asks_left > 0) return;
  auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == slot; });
  pool_.push_back(std::move(slot->buffers));
  slots_.erase(it);
}

}  // namespace tonguescan::climatology
