#include "QSFramework/ObjectBase/RefCountedObject.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

namespace Detail {
std::string ReadableTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}
} // namespace Detail

WString LRefCountedObject::ToString() const
{
    std::string text = "LRefCountedObject::ToString() not overridden. Returning TypeName: ";
    text += Detail::ReadableTypeName(typeid(*this));
    return WString(text.c_str());
}

void LRefCountedObject::Undo()
{
    QS_THROW(LogicError, "Undo() not implemented for RefCountedObject");
}

int32_t LRefCountedObject::AddRef() const
{
    return mRefCount.fetch_add(1) + 1;
}

bool LRefCountedObject::AddRefUnlessZero() const
{
    int32_t count = mRefCount.load();
    while (count > 0) {
        if (mRefCount.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

int32_t LRefCountedObject::Release() const
{
    int32_t count = mRefCount.load();
    for (;;) {
        int32_t external = count - mInternalRefCount.load();
        if (external == 1) {
            int32_t expected = 0;
            // Only one release runs the hook; the releases the hook itself causes on
            // this object find the guard set and only decrement.
            if (mReleaseGuard.compare_exchange_strong(expected, 1)) {
                auto* self = const_cast<LRefCountedObject*>(this);
                if (mInternalRefCount.load() > 0)
                    (void)self->ReleaseInternalReferences(); // the count decides what happens next
                if (mRefCount.load() != 1) {
                    expected = 1;
                    mReleaseGuard.compare_exchange_strong(expected, 0);
                }
            }
            count = mRefCount.fetch_sub(1) - 1;
            break;
        }
        // Decrement only the count that was judged: when two holders release at once,
        // the one that loses the race judges again and sees that it is the last
        // external holder, so the hook cannot be skipped and the object leaked.
        if (mRefCount.compare_exchange_weak(count, count - 1)) {
            --count;
            break;
        }
    }
    if (count == 0)
        delete this;
    return count;
}

Result LRefCountedObject::ReleaseInternalReferences()
{
    return mInternalRefCount.load() == 0 && mRefCount.load() == 1 ? QS_S_OK : QS_E_FAIL;
}

ConstRCPtr<LRefCountedObject, const LRefCountedObject*> LRefCountedObject::CreateCopy() const
{
    QS_THROW(LogicError, "CreateCopy() not implemented for RefCountedObject");
}

void LRefCountedObject::SetUnshareable(bool unshareable)
{
    if (unshareable && mRefCount.load() > 1)
        QS_THROW(RuntimeError, "");
    mShareable = !unshareable;
}

} // namespace QS
