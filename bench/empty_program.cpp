// The cost of starting and ending a C++ program built like beamvib, against
// which a whole run of beamvib is timed.
int main() { return 0; }
