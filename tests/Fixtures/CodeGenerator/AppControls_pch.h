// =============================================================================
// $HeadURL:  $
// 
// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $
//
// DESCRIPTION:
// 
// ---
// See source control log for revision comments.
// 
// =============================================================================

#if _MSC_VER
#pragma once
#endif

#ifndef __APPCONTROLS_H__
#define __APPCONTROLS_H__

#include "MyDialog.h"
#include "MyButton.h"
#include "Unused.h"

#endif // __APPCONTROLS_H__
