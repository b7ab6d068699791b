// MyDialog.cpp
#include "MyDialog.h"

// BindChildren looks up the two buttons by name, keeps them in members and then registers a
// handler for value changes on each. Both handlers hand the notification on to the base.
LMyDialog::LMyDialog()
{
}

void LMyDialog::BindChildren()
{
		// The lookups come before the registrations below, which pass these members as the source
		// to listen to.
		THROW_IF_NULL(mOkButtonRCPtr = MyButtonRCPtr::Downcast(GetChild(_T("okButton"))), "Child Control Not Found");
		THROW_IF_NULL(mCancelButtonRCPtr = Framework_ButtonRCPtr::Downcast(GetChild(_T("cancelButton"))), "Child Control Not Found");

		VERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&LMyDialog::OnOkButtonNotification, mOkButtonRCPtr, NID_VALUE_CHANGE)); 
		VERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&LMyDialog::OnCancelButtonNotification, mCancelButtonRCPtr, NID_VALUE_CHANGE)); 
}

NHRESULT LMyDialog::OnOkButtonNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr)
{
	return NH_FORWARD_TO_BASE;
}


NHRESULT LMyDialog::OnCancelButtonNotification(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr)
{
	return NH_FORWARD_TO_BASE;
}


// end of LMyDialog
