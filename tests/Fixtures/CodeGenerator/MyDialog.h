// LMyDialog.h
#ifndef __MYDIALOG_H__
#define __MYDIALOG_H__
#include "Controls/Dialog.h"

// Dialog that holds its two buttons as members and has one notification handler for each.
class LMyDialog : public LDialog
{
public:
	MyDialog();
protected:
	// Writing class inside the template argument declares the button type here, so its full
	// definition isn't needed for this line.
	RCPtr<class LMyButton>				mOkButtonRCPtr;
	RCPtr<class LFramework_Button>				mCancelButtonRCPtr;

	NHRESULT OnOkButtonNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr);
	NHRESULT OnCancelButtonNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr);
};

#endif
