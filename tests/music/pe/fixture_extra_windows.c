/* fixture_extra.dll as a real Windows library, for the PE loader's tests in the Windows build. */
int extra_scale(int value) { return 10 * value; }
