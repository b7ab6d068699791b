#pragma once
// The common base of nearly every framework class: an intrusive reference count with a
// separate count of internal references (references that the object's own members and
// registrations hold on it). When the last outside reference goes, the object gets one
// chance to drop its internal references (ReleaseInternalReferences), so that an object
// registered with distributors or pointed back to by its own workers still dies.
//
// Objects are held through ConstRCPtr (read-only) and RCPtr (modifying), which also
// carry the copy-on-write rule: an object that its holder marked unshareable is never
// shared; a second pointer that takes it gets a private copy made by CreateCopy.
//
//   RCPtr<LMyObject> objectRCPtr(new LMyObject);   // count 1
//   ConstRCPtr<LRefCountedObject> anyRCPtr = objectRCPtr;
//
// Threading: AddRef, AddRefUnlessZero and Release may be called from any thread. The
// internal count is changed only by the object's own registration and teardown code, one
// thread at a time. A pointer object itself is not synchronised.
#include <atomic>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <type_traits>
#include <utility>

#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/WideChar.h"

namespace QS {

template <class T, class P>
class ConstRCPtr;

namespace Detail {
// The readable, qualified name of a type as the run-time type information gives it.
std::string ReadableTypeName(const std::type_info& type);
} // namespace Detail

class IStringable {
public:
    virtual WString ToString() const = 0;

protected:
    ~IStringable() = default;
};

class IUndoable : public IStringable {
public:
    virtual void Undo() = 0;

protected:
    ~IUndoable() = default;
};

class LRefCountedObject : public IUndoable {
public:
    LRefCountedObject() = default;
    // A copy is a new object: it starts without references and shareable.
    LRefCountedObject(const LRefCountedObject&) : LRefCountedObject() {}
    LRefCountedObject& operator=(const LRefCountedObject&) { return *this; }

    // "LRefCountedObject::ToString() not overridden. Returning TypeName: " and the
    // dynamic class's qualified name.
    WString ToString() const override;
    void Undo() override;
    virtual int32_t AddRef() const;
    virtual int32_t Release() const;
    // Adds a reference unless the count has reached 0, for a holder that found the
    // object through a plain pointer (a list that counts nothing): at 0 the object is
    // ending, and a reference taken then would free it a second time. False at 0.
    bool AddRefUnlessZero() const;
    // Drops the object's internal references. The base drops nothing and answers
    // QS_S_OK only when nothing internal is left and the releasing holder is alone.
    virtual Result ReleaseInternalReferences();
    virtual ConstRCPtr<LRefCountedObject, const LRefCountedObject*> CreateCopy() const;
    virtual ~LRefCountedObject() = default;

    // Marks the object as held exclusively by one holder that writes it in place.
    // Refused with Runtime Error while more than one reference exists.
    void SetUnshareable(bool unshareable);
    int32_t GetRefCount() const { return mRefCount.load(); }
    bool IsShareable() const { return mShareable; }

protected:
    // Read, add, store: not an atomic increment. Only the object's own code calls these.
    void AddInternalReference() { mInternalRefCount.store(mInternalRefCount.load() + 1); }
    void RemoveInternalReference() { mInternalRefCount.store(mInternalRefCount.load() - 1); }
    // Locked forms, for holders whose links may be counted while another thread
    // releases the object (a control's parent link).
    void AddInternalReferenceLocked() { mInternalRefCount.fetch_add(1); }
    void RemoveInternalReferenceLocked() { mInternalRefCount.fetch_sub(1); }
    int32_t GetInternalRefCount() const { return mInternalRefCount.load(); }
    // The first reference of a new object that no other thread can see yet, as a plain
    // store rather than an atomic add, for a maker whose pointer then takes the
    // reference over instead of adding one.
    void TakeFirstReference() const { mRefCount.store(1, std::memory_order_relaxed); }

private:
    mutable std::atomic<int32_t> mRefCount{0};
    std::atomic<int32_t> mInternalRefCount{0};
    mutable std::atomic<int32_t> mReleaseGuard{0};
    bool mShareable = true;
};

// Read-only counted pointer. P is the raw pointer type the pointer stores (the plain
// pointer to T in every use).
template <class T, class P = const T*>
class ConstRCPtr {
public:
    using element_type = T;

    ConstRCPtr() = default;
    ConstRCPtr(std::nullptr_t) {}
    ConstRCPtr(const T* object) : mObject(const_cast<T*>(object)) { AttachOrRelease(); }
    ConstRCPtr(const ConstRCPtr& other) : mObject(other.mObject) { AttachOrRelease(); }
    // Moving hands the reference over; the number of holders does not change.
    ConstRCPtr(ConstRCPtr&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    template <class U, class Q, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstRCPtr(const ConstRCPtr<U, Q>& other) : mObject(const_cast<U*>(other.Get()))
    {
        AttachOrRelease();
    }
    // Moving from a pointer to a derived class hands the reference over as well.
    template <class U, class Q, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ConstRCPtr(ConstRCPtr<U, Q>&& other) noexcept : mObject(std::exchange(other.mObject, nullptr))
    {
    }
    ~ConstRCPtr()
    {
        if (mObject != nullptr)
            Base(mObject)->Release();
    }

    ConstRCPtr& operator=(const ConstRCPtr& other)
    {
        AssignObject(other.mObject);
        return *this;
    }
    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(mObject, std::exchange(other.mObject, nullptr));
            if (old != nullptr)
                Base(old)->Release();
        }
        return *this;
    }
    ConstRCPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    // Clears the pointer before releasing, so code run by the release sees it empty.
    void Reset()
    {
        T* old = std::exchange(mObject, nullptr);
        if (old != nullptr)
            Base(old)->Release();
    }

    // Adds this pointer's reference and applies copy-on-write.
    void Attach()
    {
        if (mObject == nullptr)
            return;
        Base(mObject)->AddRef();
        if (Base(mObject)->IsShareable())
            return;
        Unshare();
    }

    // Replaces an object that others also hold by a private copy.
    void Unshare()
    {
        if (mObject == nullptr || Base(mObject)->GetRefCount() <= 1)
            return;
        ConstRCPtr<LRefCountedObject, const LRefCountedObject*> copy = Base(mObject)->CreateCopy();
        ConstRCPtr temporary(dynamic_cast<const T*>(copy.Get()));
        copy.Reset();
        *this = std::move(temporary);
        if (mObject == nullptr)
            QS_THROW(LogicError, Detail::ReadableTypeName(typeid(T)));
    }

    const T* Get() const { return mObject; }
    const T* operator->() const { return mObject; }
    const T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    bool IsNull() const { return mObject == nullptr; }

    template <class U, class Q>
    bool operator==(const ConstRCPtr<U, Q>& other) const
    {
        return static_cast<const void*>(Base(mObject)) == static_cast<const void*>(Base(other.Get()));
    }
    bool operator==(std::nullptr_t) const { return mObject == nullptr; }
    template <class U, class Q>
    bool operator<(const ConstRCPtr<U, Q>& other) const
    {
        return static_cast<const void*>(mObject) < static_cast<const void*>(other.Get());
    }

protected:
    template <class U, class Q>
    friend class ConstRCPtr;

    static const LRefCountedObject* Base(const T* object) { return object; }

    // A constructor whose copy-on-write fails has no destructor run: give back the
    // reference it took before the failure leaves.
    void AttachOrRelease()
    {
        try {
            Attach();
        } catch (...) {
            Reset();
            throw;
        }
    }

    void AssignObject(T* object)
    {
        if (object == mObject)
            return;
        // Attach the new object before releasing the old one: the old one may be what
        // keeps the new one alive.
        T* old = mObject;
        mObject = object;
        Attach();
        if (old != nullptr)
            Base(old)->Release();
    }

    T* mObject = nullptr;
};

// Modifying counted pointer.
template <class T, class P = T*>
class RCPtr : public ConstRCPtr<T, const T*> {
    using Base = ConstRCPtr<T, const T*>;

public:
    RCPtr() = default;
    RCPtr(std::nullptr_t) {}
    RCPtr(T* object) : Base(object) {}
    RCPtr(const RCPtr& other) = default;
    RCPtr(RCPtr&& other) noexcept = default;
    template <class U, class Q, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCPtr(const RCPtr<U, Q>& other) : Base(static_cast<const T*>(other.Get()))
    {
    }
    template <class U, class Q, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RCPtr(RCPtr<U, Q>&& other) noexcept : Base(static_cast<ConstRCPtr<U, const U*>&&>(other))
    {
    }
    RCPtr& operator=(const RCPtr& other) = default;
    RCPtr& operator=(RCPtr&& other) noexcept = default;
    RCPtr& operator=(std::nullptr_t)
    {
        this->Reset();
        return *this;
    }

    T* Get() const { return this->mObject; }
    T* operator->() const { return this->mObject; }
    T& operator*() const { return *this->mObject; }

    // The source's object as a T when it is one; null otherwise, never an exception.
    template <class U, class Q>
    static RCPtr Downcast(const ConstRCPtr<U, Q>& source)
    {
        return RCPtr(dynamic_cast<T*>(const_cast<U*>(source.Get())));
    }
};

// Makes a plain value class reference-counted: `LWrapper<ParamValues>` is shareable
// through counted pointers.
template <class T, class Base = LRefCountedObject>
class LWrapper : public T, public virtual Base {
public:
    LWrapper() = default;
    explicit LWrapper(const T& value) : T(value) {}
    explicit LWrapper(T&& value) : T(std::move(value)) {}
    T& GetValue() { return *this; }
    const T& GetValue() const { return *this; }
};

// One heap value of a plain type under reference counting, value-initialised (0, false).
template <class T>
class LHolder : public virtual LRefCountedObject {
public:
    LHolder() : mValue(new T()) {}
    explicit LHolder(const T& value) : mValue(new T(value)) {}
    ~LHolder() override { delete mValue; }
    LHolder(const LHolder&) = delete;
    LHolder& operator=(const LHolder&) = delete;

    T& GetValue() { return *mValue; }
    const T& GetValue() const { return *mValue; }
    void SetValue(const T& value) { *mValue = value; }

private:
    T* mValue;
};

// An object that carries one tag: any reference-counted object its user attaches.
class LTaggableObject : public virtual LRefCountedObject {
public:
    void SetTag(const ConstRCPtr<LRefCountedObject>& tagRCPtr) { mTag = tagRCPtr; }
    const ConstRCPtr<LRefCountedObject>& GetTag() const { return mTag; }

private:
    ConstRCPtr<LRefCountedObject> mTag;
};

using RefCountedObjectRCPtr = RCPtr<LRefCountedObject>;
using ConstRefCountedObjectRCPtr = ConstRCPtr<LRefCountedObject>;
using TaggableObjectRCPtr = RCPtr<LTaggableObject>;
using ConstTaggableObjectRCPtr = ConstRCPtr<LTaggableObject>;

} // namespace QS
