/* Leaves the factory untouched, so calling it registers no control class. */
static void RegisterControlClasses(const ControlFactoryRCPtr & controlFactoryRCPtr)
{
}
