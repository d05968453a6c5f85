#pragma once
// Sets a flag for the lifetime of the guard and then puts back exactly the value it found, so a call
// that is refused or fails never clears a flag that belongs to another call still in progress.
template <typename T> class ScopedFlag {
public:
    explicit ScopedFlag(T& flag, T value = T(true)) : mFlag(flag), mPrevious(flag) { mFlag = value; }
    ~ScopedFlag() { mFlag = mPrevious; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    T& mFlag;
    T mPrevious;
};
template <typename T> ScopedFlag(T&) -> ScopedFlag<T>;
