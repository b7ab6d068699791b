#pragma once
// The framework string in two widths: WString (StringT<WChar,char>, UTF-16), which holds
// every name, path, message and user-visible text, and NString (StringT<char,WChar>,
// UTF-8), used at the edges (variant strings, debug output, command lines, files).
//
// The characters live in a reference-counted buffer that copies share until one of
// them writes: copying or assigning a string costs one atomic increment. A string is in
// one of two states, told by its buffer's shareable flag:
//   unlocked  the buffer holds exactly length + 1 units, the last one NUL, and may be
//             shared by any number of strings; nobody writes into it.
//   locked    Lock gave the caller a private buffer to write into directly; it may be
//             longer than the text, which ends at the first NUL. Unlock trims it and
//             makes it shareable again.
// Lengths count units (2 bytes wide, 1 byte narrow) and never include the NUL.
//
//   WString name(QSW("Deck"));
//   name.Append(WString(2, -1));                  // "Deck2"
//   NString utf8 = name.ToUtf8();
//   WString line = WString::Format(QSW("%s: %d"), name.GetString(), 7);
//
// Conversions between the widths follow UnicodeConversion.h: wide to narrow encodes a
// stray surrogate on its own, narrow to wide refuses ill-formed UTF-8; both return
// QS_E_FAIL on a problem and keep what was converted before it. Case mapping follows
// CaseMapping.h, text to number NumberParsing.h, and the wide Format WideFormat.h.
//
// A text longer than kMaxLength units is refused with Out of Range ("String Too Long"),
// a buffer that the heap refuses with Bad Alloc; the string is then unchanged.
//
// Threading: a string object has no lock; its owner serialises use of one object.
// Strings on several threads may share an unlocked buffer. Format serialises its
// shared scratch buffer under a lock of its own.
#include <cstdarg>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/ObjectBase/WideChar.h"
#include "QSFramework/Utilities/Storage/Buffer.h"

#if defined(__GNUC__)
#define QS_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QS_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace QS {

template <class C, class O>
class StringArrayT;

template <class C, class O>
class StringT {
    static_assert((sizeof(C) == 2 && sizeof(O) == 1) || (sizeof(C) == 1 && sizeof(O) == 2),
                  "one width is UTF-16, the other UTF-8");
    static constexpr bool kWide = sizeof(C) == 2;
    // The narrow string's own C-text constructor takes char: its UTF-8 constructor must
    // not have that signature too.
    struct NoUtf8Text;

public:
    using Unit = C;
    // The longest text a string holds; a C text is read up to here at most.
    static constexpr uint32_t kMaxLength = 0x7FFFFFFE;

    // The process-wide empty string of this width.
    static const StringT& Empty();

    StringT();
    // Shares the other's buffer when it is unlocked, else copies its text.
    StringT(const StringT& other);
    StringT& operator=(const StringT& other);
    virtual ~StringT();

    // One unit; NUL gives an empty string with a buffer of its own.
    explicit StringT(C unit);
    StringT(const C* text);
    // Wide only: UTF-8 text, converted; conversion stops at the first ill-formed sequence.
    StringT(const std::conditional_t<kWide, char, NoUtf8Text>* utf8);
    // The UTF-8 form of a wide string.
    explicit StringT(const StringT<O, C>& wide) requires(sizeof(C) == 1);
    // UTF-8 text in a counted byte buffer: the bytes before its first NUL. The string
    // shares the buffer when it is laid out as a string already (one NUL, at the end),
    // else takes a trimmed private copy: the caller's buffer never changes.
    explicit StringT(const ConstRCPtr<LIBuffer>& utf8Bytes) requires(sizeof(C) == 1);

    // Decimal text; a negative width gives the plain number, else it is zero-padded.
    StringT(int32_t value, int32_t width);
    StringT(uint32_t value, int32_t width);
    // Fixed-point text; a negative precision gives six decimals.
    StringT(double value, int32_t precision);
    // Text of a byte block: encoding 0 two upper-case hexadecimal digits per byte,
    // encoding 1 standard Base64 with "=" padding; anything else gives the empty string.
    StringT(int32_t encoding, const void* bytes, int32_t count) requires(sizeof(C) == 1);

    // Shares the other's buffer when both are unlocked, else copies the text in, which
    // keeps a locked string locked.
    void Assign(const StringT& other);
    // At most max units of a C text. A locked string keeps its buffer, grown as needed.
    void AssignN(const C* text, uint32_t max);
    // Conversions from the other width; a negative length reads up to and including the
    // NUL. QS_S_OK, or QS_E_FAIL with the part before the problem kept. These replace
    // the buffer even of a locked string.
    Result AssignUtf8(const char* utf8, int32_t length) requires(sizeof(C) == 2);
    Result AssignWide(const WChar* wide, int32_t length) requires(sizeof(C) == 1);
    // The first n bytes; a locked string keeps its buffer and receives the text.
    Result AssignUtf8N(const char* utf8, uint32_t n) requires(sizeof(C) == 2);
    StringT<O, C> ToUtf8() const requires(sizeof(C) == 2);
    // Locked: NUL at the start, buffer kept; else the empty string.
    void Clear();

    int32_t GetLength() const;
    const C* GetString() const;
    bool IsEmpty() const;
    double ToDouble() const requires(sizeof(C) == 2);
    // Index of the first occurrence, -1 when absent; an empty other is found at 0.
    int32_t Find(const StringT& other) const;
    // Index of the last occurrence of the unit, -1 when absent.
    int32_t ReverseFind(C unit) const;
    // A null or empty text equals exactly the empty string.
    bool Equals(const C* text) const;
    bool Equals(const StringT& other) const;
    bool operator==(const StringT& other) const { return Equals(other); }
    // Unsigned unit order; a prefix is less.
    bool Less(const StringT& other) const;
    // -1, 0 or 1; without case, units compare by their lower case.
    int32_t Compare(const StringT& other, bool caseSensitive) const;
    bool StartsWith(const StringT& other) const;
    bool EndsWith(const StringT& other) const;

    // Substring of count units from start. A negative start counts from the end, a
    // negative count runs to the end; the window is clipped to the text, and a window
    // that lies wholly outside it gives the empty string.
    StringT Mid(int32_t start, int32_t count) const;
    StringT MidFrom(int32_t start) const;
    StringT operator+(const StringT& other) const;
    StringT Concat(const StringT& other) const;
    StringT ToLower() const;
    StringT ToUpper() const;

    // Splits at every unit of the delimiter set; consecutive delimiters give empty
    // elements, and a text without delimiters gives itself as the one element. Returns
    // the element count.
    int32_t Split(const C* delimiters, StringArrayT<C, O>& array) const;
    StringArrayT<C, O> SplitToArray(const C* delimiters) const;

    // printf-style text; see WideFormat.h for what a wide format means. Output of any
    // length is produced whole.
    QS_PRINTF_FORMAT(1, 2) static StringT Format(const char* format, ...) requires(sizeof(C) == 1);
    static StringT Format(const WChar* format, ...) requires(sizeof(C) == 2);

    void Append(const StringT& other);
    void AppendChar(C unit);
    // QS_E_INVALIDARG, nothing changed, when the position is beyond the length.
    Result Insert(int32_t position, const StringT& other);
    // At most max units of a C text.
    Result InsertN(int32_t position, const C* text, uint32_t max);
    Result InsertW(int32_t position, const WChar* text, uint32_t max) requires(sizeof(C) == 2);
    // At most maxBytes bytes of UTF-8, converted; ill-formed UTF-8 is not reported, the
    // part before it is inserted.
    Result InsertUtf8(int32_t position, const char* utf8, uint32_t maxBytes) requires(sizeof(C) == 2);
    // False, nothing changed, when the range does not lie within the text.
    bool Remove(int32_t start, int32_t count);
    // Every unit of the set becomes the given unit; nothing when that is NUL.
    void ReplaceAny(const C* set, C unit);
    // Skips leading delimiters and keeps the first token in this string; returns the
    // text after the one delimiter that ended it (empty when the token reached the end).
    StringT SplitFirst(const C* delimiters);

    // A writable buffer of `units` units (length + 1 when 0), private to this string,
    // with a NUL in its last unit; null when already locked. The caller writes at most
    // units - 1 characters and a NUL, then calls Unlock. Runtime Error when no private
    // buffer can be had.
    C* Lock(uint32_t units);
    // Trims the buffer to the text and makes it shareable again; 1 when not locked.
    int32_t Unlock();

private:
    // A string whose buffer SetText makes at once, without taking and letting go of the
    // empty string's first; nothing else may see it before then.
    struct NoBuffer {};
    explicit StringT(NoBuffer) {}

    bool IsLocked() const { return !mBuffer->IsShareable(); }
    uint32_t BufferUnits() const { return mBuffer->GetSize() / sizeof(C); }
    C* Data() const { return static_cast<C*>(mBuffer->GetData()); }
    // The buffer this string alone holds (locked, or just made): safe to write.
    LIBuffer& Own() const { return const_cast<LIBuffer&>(*mBuffer); }
    bool PointsIntoBuffer(const C* text) const;
    // Grows or shrinks the own buffer to `units`, contents kept; Bad Alloc when refused.
    void ResizeOwn(uint32_t units);
    // Points at a new buffer of count units (copied from text unless it is null) and a
    // NUL; returns its first unit, for the caller to fill before anyone else sees it.
    C* SetText(const C* text, uint32_t count);
    void SetAscii(std::string_view text);
    // A copy with every unit mapped; this very text when no unit changes.
    StringT MapUnits(C (*map)(C)) const;
    void AppendUnits(const C* text, uint32_t count);
    // Text of the other width, converted: `length` units, or through its NUL when
    // negative. Replaces the buffer even of a locked string.
    Result AssignConverted(const O* text, int64_t length);
    static StringT FormatList(const C* format, va_list args);

    ConstRCPtr<LIBuffer> mBuffer;
};

} // namespace QS
