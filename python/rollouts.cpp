// A fit's rollouts: many short runs of one session, stepped on several
// threads at once, keeping only one body's positions at the steps a
// recording needs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "python/world.h"

using Veruruve::Physics::PhysicsWorld;
using Veruruve::Physics::Volume;

namespace chamber_python {
namespace {

// How often the calling thread asks interrupted() while it waits for the
// other threads' last rollouts.
constexpr std::chrono::milliseconds kWaitLookInterval(20);
// How long a helper, after a batch, and the calling thread, at a batch's
// end, look for the next batch or the helpers' end before they sleep: a
// fit's batches come a fraction of a millisecond apart, and waking a
// sleeping thread costs about as much as a short rollout.
constexpr std::chrono::microseconds kSpinTime(1000);

// Looks for done() until it holds or kSpinTime has passed, giving the core
// to others between looks; whether it holds.
template <typename Done>
bool SpinFor(const Done& done) {
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The indices of needed in the order of their steps (ties in their order).
std::vector<std::size_t> byStep(const std::vector<std::uint64_t>& needed) {
  std::vector<std::size_t> order(needed.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return needed[a] < needed[b]; });
  return order;
}

void write(double* at, const vec3f& v) {
  at[0] = static_cast<double>(v.x);
  at[1] = static_cast<double>(v.y);
  at[2] = static_cast<double>(v.z);
}

// A position, then with the orientation the quaternion's w, x, y, z.
void write(double* at, const vec3f& position, const quatf& orientation, bool withOrientation) {
  write(at, position);
  if (!withOrientation) return;
  at[3] = static_cast<double>(orientation.w);
  at[4] = static_cast<double>(orientation.x);
  at[5] = static_cast<double>(orientation.y);
  at[6] = static_cast<double>(orientation.z);
}

// One rollout: its options parsed on top of the batch's, the run, and the
// body's positions at the needed steps written to out (needed.size() *
// batch.columns()).
void runOne(const RolloutBatch& batch, std::size_t r, const std::string& ctrPath,
            const std::string& bytes, const std::vector<std::size_t>& order, double* out,
            const std::function<bool()>& interrupted) {
  const SimOptions options = ParseSimArguments(batch.arguments[r], batch.base);
  // The container file was read once for the whole batch.
  if (options.ctrPath != ctrPath)
    throw WorldError(WorldError::kValue, "the rollouts of a batch must share their --ctr");
  const std::vector<std::uint64_t>& needed = batch.needed;
  std::vector<char> found(needed.size(), 0);
  std::size_t next = 0;
  const std::size_t columns = batch.columns();
  // Step 0 is the ball's start, before any step: only the ball is there.
  for (; next < order.size() && needed[order[next]] == 0; ++next) {
    if (batch.body != 0) continue;
    // The ball starts unturned, as Sandbox_MakeBall makes it.
    write(out + order[next] * columns, options.start, quatf(1, 0, 0, 0), batch.orientation);
    found[order[next]] = 1;
  }
  SimulateSteps(options, bytes, nullptr, nullptr, interrupted,
                [&](std::uint64_t step, const PhysicsWorld& world) {
                  for (; next < order.size() && needed[order[next]] == step; ++next) {
                    if (batch.body >= world.objects.size()) continue;
                    const Volume& body = *world.objects[batch.body];
                    write(out + order[next] * columns, body.position, body.orientation,
                          batch.orientation);
                    found[order[next]] = 1;
                  }
                });
  for (std::size_t k = 0; k < needed.size(); ++k)
    if (!found[k])
      throw WorldError(WorldError::kValue,
                       "body " + std::to_string(batch.body) + " has no position at step " +
                           std::to_string(needed[k]) +
                           " (it is not in the world before it joins)");
}

// Threads kept for the batches' helpers, waiting between batches: one pool
// per process (a child of fork gets its own, its parent's threads not being
// in it). Never freed: its threads wait on it until the process ends.
class HelperPool {
 public:
  static HelperPool& Get() {
    static std::atomic<HelperPool*> current{nullptr};
    for (;;) {
      HelperPool* pool = current.load();
      if (pool != nullptr && pool->owner_ == getpid()) return *pool;
      auto* fresh = new HelperPool;
      if (current.compare_exchange_strong(pool, fresh)) return *fresh;
      delete fresh;
    }
  }

  // The pool for one batch at a time: an empty lock when another has it.
  std::unique_lock<std::mutex> TryUse() {
    return std::unique_lock<std::mutex>(use_, std::try_to_lock);
  }

  // Runs job once on each of `helpers` threads of the pool (made as
  // needed); returns how many run it (fewer when no more threads can be
  // made). The caller holds TryUse()'s lock and waits for the jobs' end.
  std::size_t Start(std::size_t helpers, const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = job;
    ++generation_;
    while (threads_ < helpers) {
      try {
        std::thread([this, index = threads_, seen = generation_ - 1] { Loop(index, seen); })
            .detach();
      } catch (const std::system_error&) {
        break;
      }
      ++threads_;
    }
    wanted_ = std::min(helpers, threads_);
    const std::size_t started = wanted_;
    published_ = generation_;
    lock.unlock();
    wake_.notify_all();
    return started;
  }

 private:
  void Loop(std::size_t index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      lock.unlock();
      SpinFor([&] { return published_.load() != seen; });
      lock.lock();
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (index >= wanted_) continue;
      const std::function<void()> job = job_;
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const pid_t owner_ = getpid();
  std::mutex use_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable wake_;
  std::uint64_t generation_ = 0;
  std::size_t wanted_ = 0;
  std::size_t threads_ = 0;
  std::function<void()> job_;
  // generation_, for the helpers' looks without the mutex.
  std::atomic<std::uint64_t> published_{0};
};

}  // namespace

void RunRollouts(const RolloutBatch& batch, std::size_t threads, double* out,
                 const std::function<bool()>& interrupted) {
  const std::size_t count = batch.arguments.size();
  if (count == 0) return;
  // The container file, read and checked once: every rollout names it.
  const SimOptions first = ParseSimArguments(batch.arguments[0], batch.base);
  const std::string& ctrPath = first.ctrPath;
  const std::string bytes = ReadCheckedContainer(first);
  const std::vector<std::size_t> order = byStep(batch.needed);
  const std::size_t stride = batch.needed.size() * batch.columns();

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  bool wasInterrupted = false;  // by the calling thread alone
  // The first rollout (in the batch's order) that failed, and why; the
  // rollouts after it are not started.
  std::mutex mutex;  // guards failed and failure; running changes under it
  std::size_t failed = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;
  std::condition_variable finished;
  std::atomic<std::size_t> running{0};

  const auto work = [&](const std::function<bool()>& look, bool calling) {
    for (std::size_t r; !stop && (r = next.fetch_add(1)) < count;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (r > failed) break;
      }
      if (calling && look()) break;
      try {
        runOne(batch, r, ctrPath, bytes, order, out + r * stride, look);
      } catch (const Interrupted&) {
        break;
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (r < failed) {
          failed = r;
          failure = std::current_exception();
        }
      }
    }
  };
  // The calling thread asks interrupted(); the others only see stop.
  const std::function<bool()> callingLook = [&] {
    if (!stop && interrupted && interrupted()) {
      wasInterrupted = true;
      stop = true;
    }
    return stop.load();
  };
  const std::function<bool()> otherLook = [&] { return stop.load(); };

  const auto helping = [&] {
    work(otherLook, false);
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };
  const std::size_t wanted = std::min(std::max<std::size_t>(threads, 1), count);
  // The process's kept helpers when no other batch has them (a fit runs
  // hundreds of short batches: starting threads for each costs about as
  // much as a rollout), else threads of this call.
  std::unique_lock<std::mutex> keptHelpers;
  if (wanted > 1) keptHelpers = HelperPool::Get().TryUse();
  std::vector<std::thread> pool;
  // However this call ends, no helper outlives what it works on.
  struct WaitAll {
    std::vector<std::thread>& pool;
    std::atomic<bool>& stop;
    std::mutex& mutex;
    std::condition_variable& finished;
    std::atomic<std::size_t>& running;
    ~WaitAll() {
      stop = true;
      {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return running == 0; });
      }
      for (std::thread& t : pool)
        if (t.joinable()) t.join();
    }
  } waitAll{pool, stop, mutex, finished, running};
  if (keptHelpers.owns_lock()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = wanted - 1;
    }
    const std::size_t started = HelperPool::Get().Start(wanted - 1, helping);
    std::lock_guard<std::mutex> lock(mutex);
    running -= wanted - 1 - started;
  } else {
    for (std::size_t t = 1; t < wanted; ++t) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        pool.emplace_back(helping);
      } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        break;
      }
    }
  }
  work(callingLook, true);
  SpinFor([&] { return running.load() == 0; });
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    if (finished.wait_for(lock, kWaitLookInterval, [&] { return running == 0; })) break;
    lock.unlock();
    callingLook();
  }
  for (std::thread& t : pool) t.join();
  if (wasInterrupted) throw Interrupted();
  if (failure) std::rethrow_exception(failure);
}

void RolloutResiduals(const RolloutPoints& points, std::size_t rollouts, std::size_t needed,
                      std::size_t columns, const double* positions, double* at,
                      double* residual) {
  const std::size_t count = points.share.size();
  for (std::size_t r = 0; r < rollouts; ++r) {
    const double* run = positions + r * needed * columns;
    for (std::size_t p = 0; p < count; ++p) {
      const double* below = run + points.lower[p] * columns;
      const double* above = run + points.upper[p] * columns;
      const std::size_t o = (r * count + p) * columns;
      for (std::size_t a = 0; a < columns; ++a) {
        at[o + a] = below[a] + (above[a] - below[a]) * points.share[p];
        residual[o + a] = at[o + a] - points.recorded[p * columns + a];
      }
    }
  }
}

}  // namespace chamber_python
