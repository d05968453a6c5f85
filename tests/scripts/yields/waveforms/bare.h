// A yield of its own outside the platform's waits: found. A mention in a comment, processEvents(), is not.
inline void RefreshNow()
{
    QCoreApplication::processEvents();
    /* nor QApplication::processEvents() here */
}
