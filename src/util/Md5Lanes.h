#pragma once
// An MD5 engine that hashes several independent messages at once, one per lane of a vector unit: a
// single MD5 stream is a chain of dependent steps, but 8 or 16 streams side by side cost about what
// one does. Messages are read in pieces through their own reader; a lane whose message ends drops out
// and takes the next message between runs, and a run lasts only until the first lane empties its
// piece, so a lane near its end never holds the others for long. The kernel is chosen at run time
// from what the processor offers; the scalar kernel serves every other processor.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace DarozEzud {

class Md5Lanes {
 public:
  enum class Kernel { Scalar, Avx2, Avx512 };
  // The widest kernel this processor runs.
  static Kernel Best();
  static bool Supported(Kernel kernel);
  static std::size_t LaneCount(Kernel kernel);
  static const char* NameOf(Kernel kernel);

  // Fills `into` from the message's bytes at `offset` and returns how many it put there (fewer only
  // at the end of what it can give); throws when it cannot read.
  using Reader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;
  struct Message {
    Reader read;
    std::uint64_t length = 0;
    // Once the message is done: its 32 lower-case hexadecimal digits, or why it could not be read.
    std::string digest;
    std::exception_ptr error;
  };

  // Throws ArgumentException for a kernel this processor does not run.
  explicit Md5Lanes(Kernel kernel = Best());
  ~Md5Lanes();
  Md5Lanes(const Md5Lanes&) = delete;
  Md5Lanes& operator=(const Md5Lanes&) = delete;

  bool HasFreeLane() const { return _busy < _lanes.size(); }
  bool Idle() const { return _busy == 0; }
  // Puts `message` in a free lane; it must stay alive until Run reports it done.
  void Add(Message& message);
  // One run of blocks over every busy lane; appends the messages that ended to `done`.
  void Run(std::vector<Message*>& done);

  // The digests of `messages`, hashed together on the calling thread (errors stay in each message).
  static void DigestAll(std::span<Message> messages, Kernel kernel = Best());
  // The same with an idle engine of the caller's, which is idle again afterwards: a caller that hashes
  // batch after batch keeps its lanes' buffer instead of mapping a new one each time.
  static void DigestAll(std::span<Message> messages, Md5Lanes& engine);

 private:
  struct Lane {
    Message* message = nullptr;
    std::uint8_t* piece = nullptr;  // in _pieces
    std::uint64_t read = 0;    // bytes of the message read so far
    std::size_t blocks = 0;    // whole blocks in the piece
    std::size_t at = 0;        // blocks of the piece already hashed
    bool last = false;         // the piece ends with the padding
  };

  // Reads the lane's next piece, padded when it is the message's last; false when the read failed.
  bool Refill(std::size_t index);
  void Finish(std::size_t index, std::vector<Message*>& done);

  // The wide kernel, or none for the scalar one.
  void (*_blocks)(std::uint32_t*, const std::uint8_t* const*, std::size_t) = nullptr;
  std::vector<Lane> _lanes;
  // Every lane's piece in one block, mapped with the engine rather than taken from the heap: its pages
  // are only touched by lanes that are used, and a short-lived engine on a worker thread leaves none
  // resident in that thread's heap once it is gone.
  struct Unmap {
    std::size_t bytes;
    void operator()(std::uint8_t* pieces) const;
  };
  std::unique_ptr<std::uint8_t[], Unmap> _pieces;
  // Chaining words, word-major: word w of lane l at w * (lane count) + l.
  std::vector<std::uint32_t> _state;
  std::vector<const std::uint8_t*> _data;
  std::size_t _busy = 0;
};

}  // namespace DarozEzud
