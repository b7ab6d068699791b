// $ClassName$.h
#ifndef __$CLASSNAMENOLTOUPPER$_H__
#define __$CLASSNAMENOLTOUPPER$_H__
#include "$BaseNameNoL$.h"
#include "Controls/$BaseNameNoL$.h"

// Skeleton of a control class header; text filled in for the children lands in the protected
// section.
class $ClassName$ : public $BaseName$
{
public:
	$ClassNameNoL$();
protected:
$ChildrenDeclarations$
$ChildrenNotificationDeclarations$};

#endif
