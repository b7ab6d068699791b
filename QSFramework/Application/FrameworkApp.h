#pragma once
// The framework application: the object behind the user-interface thread. It owns the
// process's notification plumbing: the "application" centre exists from its
// construction on, notification recycling runs from its start-up to its end, and each
// idle pass of the message loop drains the notification queues.
//
// It also carries what the drawing code needs of the application: the renderer that
// measures text for fonts, and the millisecond clock the renderers time their cache
// purges by. Code without a path to the application object reaches it through
// GetInstance.
//
// Threading: everything here runs on the user-interface thread. Other threads reach
// the application only by posting into notification queues.
#include <cstdint>
#include <functional>

#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LMeasurementRenderer;
class LStringTable;

class LFrameworkApp : public LNotificationClient {
public:
    // Creates the "application" centre before any other thread can look for it.
    LFrameworkApp();
    // Drops the application's registrations and switches recycling off, which empties
    // the recycling pool.
    ~LFrameworkApp() override;

    // Switches notification recycling on. QS_S_OK.
    virtual Result RunApplicationStartup();
    // One idle pass: drains every centre's queue, sending each centre's idle
    // notification on the first pass after messages were processed. True while more
    // idle work is wanted.
    virtual bool OnIdle(bool firstPass);

    // The renderer through which fonts measure text; null until one is set.
    virtual RCPtr<LMeasurementRenderer> GetMeasurementRenderer() const;
    void SetMeasurementRenderer(const RCPtr<LMeasurementRenderer>& rendererRCPtr);

    // A 32-bit millisecond count that wraps about every 49.7 days; callers compare
    // counts by unsigned difference.
    virtual uint32_t GetMilliseconds() const;
    // Where GetMilliseconds reads from; an empty function restores the platform's
    // monotonic clock.
    using MillisecondSource = std::function<uint32_t()>;
    void SetMillisecondSource(MillisecondSource source);

    // The application's default font: the system's default sans-serif face, its size in
    // points and style bits (1 bold, 2 italic). QS_E_FAIL when the system names none.
    // Text whose face is not installed is drawn with this face's files.
    virtual Result GetDefaultFont(WString& face, float& sizePoints, int32_t& style) const;

    // The table the framework looks its own message texts up in (the renderers' failure
    // messages): the skin's table once the skin loading set one, else the framework's
    // built-in table. Never null.
    ConstRCPtr<LStringTable> GetStringTable() const;
    // A null table returns to the framework's built-in one.
    void SetStringTable(const ConstRCPtr<LStringTable>& tableRCPtr);

    // The application object of the process: set by its construction, cleared by its
    // destruction; null when there is none.
    static LFrameworkApp* GetInstance();

private:
    RCPtr<LMeasurementRenderer> mMeasurementRendererRCPtr;
    MillisecondSource mMillisecondSource;
    ConstRCPtr<LStringTable> mStringTableRCPtr;
};

} // namespace QS
