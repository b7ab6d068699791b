#pragma once
// A glyph processor that writes down every call of a run, with a copy of the record as
// it stood, and answers Query by a script: a fixed needs mask, or a function that may
// fill the record as a glyph cache would before answering 0.
#include <cstdint>
#include <functional>
#include <vector>

#include "QSFramework/Renderer/FontRenderer/GlyphProcessor.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS::Testing {

class FakeGlyphProcessor : public LGlyphProcessor {
public:
    enum class Call { Begin, Query, Process, End };
    struct Event {
        Call call;
        SGlyphRecord record; // Query: as handed in; Process: as handed over
        int32_t flags = 0;   // Begin only
    };

    using Script = std::function<uint16_t(SGlyphRecord&)>;

    explicit FakeGlyphProcessor(uint16_t needs = kNeedsGlyph | kNeedsBox | kNeedsBitmap)
        : mScript([needs](SGlyphRecord&) { return needs; })
    {
    }
    explicit FakeGlyphProcessor(Script script) : mScript(std::move(script)) {}

    void Begin(const ConstRCPtr<LFont>&, int32_t flags) override { mEvents.push_back({Call::Begin, {}, flags}); }
    void End() override { mEvents.push_back({Call::End, {}, 0}); }
    uint16_t Query(SGlyphRecord& record) override
    {
        mEvents.push_back({Call::Query, record, 0});
        return mScript(record);
    }
    void Process(SGlyphRecord& record) override { mEvents.push_back({Call::Process, record, 0}); }
    SBounds GetBounds() const override { return mBounds; }

    void SetBounds(const SBounds& bounds) { mBounds = bounds; }
    const std::vector<Event>& GetEvents() const { return mEvents; }
    std::vector<SGlyphRecord> Processed() const
    {
        std::vector<SGlyphRecord> records;
        for (const Event& event : mEvents)
            if (event.call == Call::Process)
                records.push_back(event.record);
        return records;
    }
    void Reset() { mEvents.clear(); }

private:
    Script mScript;
    SBounds mBounds;
    std::vector<Event> mEvents;
};

} // namespace QS::Testing
