// The processor's floating-point mode: the one a program runs in, and a
// scope that puts a mode in force for a while.
#pragma once

namespace rec {

// The platforms a program is delivered for.
enum class deliverable { linux_and_windows, windows_only };

// The program's mode, set as its main routine's first action. The Windows
// programs switch on flush-to-zero and denormals-are-zero (subnormal results
// become zero and subnormal operands count as zero). So does a program
// delivered for Windows only, wherever it is built, so that it computes
// alike where it is tested. Otherwise the mode stays as the run started it.
void program_fp_mode(deliverable for_platforms = deliverable::linux_and_windows);

enum class fp_mode {
    subnormals_kept,     // as a run starts: subnormals are what they are
    subnormals_flushed,  // flush-to-zero and denormals-are-zero on
};

// Puts a mode in force for its lifetime; the mode before comes back after.
// The layer keeps subnormals for library code that must see a subnormal as
// it is; tests flush them to see what the flushing programs see.
class scoped_fp_mode {
public:
    explicit scoped_fp_mode(fp_mode mode);
    ~scoped_fp_mode();
    scoped_fp_mode(const scoped_fp_mode&) = delete;
    scoped_fp_mode& operator=(const scoped_fp_mode&) = delete;

private:
    unsigned saved_;
};

}  // namespace rec
