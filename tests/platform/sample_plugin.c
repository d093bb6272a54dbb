/* Returns the fixed 42 that the plugin test expects after loading it. */
int SAMPLE_ANSWER(void) {
    return 42;
}
