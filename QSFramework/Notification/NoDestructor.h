#pragma once
// Storage for a process-wide object that is built on first use and never destroyed.
// The notification machinery is used from the destructors of other static objects and
// from threads that may outlive main; keeping its state alive until the process is gone
// removes every question of destruction order.
#include <memory>
#include <new>
#include <utility>

namespace QS::Detail {

template <class T>
class NoDestructor {
public:
    template <class... Args>
    explicit NoDestructor(Args&&... args)
    {
        std::construct_at(Get(), std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T* Get() { return std::launder(reinterpret_cast<T*>(mStorage)); }
    T& operator*() { return *Get(); }
    T* operator->() { return Get(); }

private:
    alignas(T) unsigned char mStorage[sizeof(T)];
};

} // namespace QS::Detail
