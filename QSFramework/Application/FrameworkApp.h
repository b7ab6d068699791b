#pragma once
// The framework application: the object behind the user-interface thread. It owns the
// process's notification plumbing: the "application" centre exists from its
// construction on, notification recycling runs from its start-up to its end, and each
// idle pass of the message loop drains the notification queues.
//
// Threading: everything here runs on the user-interface thread. Other threads reach
// the application only by posting into notification queues.
#include "QSFramework/Notification/NotificationClient.h"

namespace QS {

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
};

} // namespace QS
