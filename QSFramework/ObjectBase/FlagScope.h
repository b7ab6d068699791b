#pragma once
// Sets a flag for a scope and puts back what it held on every way out, an exception
// included, so nested scopes keep the outer one's setting.
//
//   LFlagScope updating(mUpdatingItemControl, true);
namespace QS {

class LFlagScope {
public:
    explicit LFlagScope(bool& flag, bool value = true) : mFlag(flag), mWas(flag) { mFlag = value; }
    ~LFlagScope() { mFlag = mWas; }
    LFlagScope(const LFlagScope&) = delete;
    LFlagScope& operator=(const LFlagScope&) = delete;

private:
    bool& mFlag;
    bool mWas;
};

} // namespace QS
