// The platform's own waits may run the queue.
inline void Yield() { QCoreApplication::processEvents(); QEventLoop loop; loop.exec(); }
