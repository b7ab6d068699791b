/* Registers LDeck under two names, so either one leads to the same create function. */
static void RegisterControlClasses(const ControlFactoryRCPtr & controlFactoryRCPtr)
{
	controlFactoryRCPtr->RegisterControlClass(_T("Deck.Left"), LControl::Create<LDeck>);
	controlFactoryRCPtr->RegisterControlClass(_T("Deck.Right"), LControl::Create<LDeck>);
}
