#pragma once
// The value where values meet text: settings and registry values that arrive as
// strings, and the readable dump of a value for logs. It converts like Variant except
// that a string is parsed (the text "42" gives 42, where a Variant gives its length 2),
// it describes itself as text, and it keeps its owned bytes in a zero-filled,
// reference-counted buffer, so bytes handed on through the buffer stay valid for their
// new holder.
//
//   VariantEx value;
//   key->GetValue(QSW("BufferSize"), value);   // REG_SZ "256"
//   int32_t frames = value.ToInt32();           // 256
//   WString dump;
//   value.ToString(dump, 0);
//
// Copies never share a buffer: each copy allocates its own. Threading: none inside.
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class VariantEx : public Variant, public IStringable {
public:
    VariantEx() = default;
    // An empty value that then takes a copy of the source's value into a buffer of its
    // own.
    VariantEx(const Variant& source);
    VariantEx(const VariantEx& source);
    VariantEx& operator=(const Variant& source);
    VariantEx& operator=(const VariantEx& source);
    ~VariantEx() override;

    // A string is parsed: true only for "True" in any case; integers as decimal text
    // (white space, sign, digits up to the first other character), saturating at the
    // 32-bit range for the 8-, 16- and 32-bit signed targets and at the 64-bit range
    // for the others; floating-point as C decimal text. Other codes convert as Variant.
    bool ToBool() const override;
    int8_t ToInt8() const override;
    int16_t ToInt16() const override;
    int32_t ToInt32() const override;
    int64_t ToInt64() const override;
    uint8_t ToUInt8() const override;
    uint16_t ToUInt16() const override;
    uint32_t ToUInt32() const override;
    uint64_t ToUInt64() const override;
    float ToFloat() const override;
    double ToDouble() const override;

    // Every owned block is a new zero-filled buffer, held until the value lets it go.
    uint8_t* AllocateData(size_t bytes) override;
    void FreeData(void* data) override;

    // The multi-line form: an array as "array(n):" and one line per item, nested arrays
    // indented two spaces more per level; any other value as ToText.
    virtual void ToString(WString& out, int32_t indent) const;
    // The one-line form of a value, "5 (0x00000005)", "true", "<empty>"; an array gives
    // its multi-line form.
    void ToText(WString& out, int32_t indent) const;
    WString ToString() const override;

    // Makes the value a string over a private copy of the buffer, which holds UTF-8 text
    // ending with its NUL (a NUL is added when it does not). A null buffer empties it.
    void SetBuffer(const ConstRCPtr<LIBuffer>& buffer);

private:
    // The string's text decoded to UTF-16, up to its first NUL or ill-formed sequence.
    WString DecodedText() const;

    ConstRCPtr<LIBuffer> mBuffer;
};

} // namespace QS
