/* The cost of starting and ending a program: an empty C program, linked as
   beamvib is (statically, position-independent, unused sections dropped),
   against which a whole run of beamvib is timed. */
int main(void) { return 0; }
