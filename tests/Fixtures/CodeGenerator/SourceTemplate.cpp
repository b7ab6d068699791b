// $ClassNameNoL$.cpp
#include "$ClassNameNoL$.h"

$ClassName$::$ClassName$()
{
}

void $ClassName$::BindChildren()
{
$ChildrenDefinitions$
$ChildrenNotifiations$}

$ChildrenNotificationMethods$// end of $ClassName$
