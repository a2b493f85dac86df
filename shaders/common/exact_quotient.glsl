// Exact quotients of 32-bit integers through the float divider. The software device divides
// integers lane by lane (and runs every instruction for every thread); a float division with two
// corrections runs on all lanes at once. Dividends below 2^30 in magnitude, divisors 1 to 2^23:
// the float quotient then lies within a few units of the true one, the first correction within
// one, and the second makes it exact.
#ifndef EXACT_QUOTIENT_GLSL
#define EXACT_QUOTIENT_GLSL

// floor(a / b).
int floor_quotient(int a, int b) {
  float divisor = float(b);
  int q = int(floor(float(a) / divisor));
  q += int(floor(float(a - q * b) / divisor));
  int rest = a - q * b;
  return q + (rest < 0 ? -1 : (rest >= b ? 1 : 0));
}

// a / b for unsigned a.
uint exact_quotient(uint a, uint b) {
  return uint(floor_quotient(int(a), int(b)));
}

#endif
