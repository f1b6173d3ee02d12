// Separable Gaussian along one axis.
layout(binding = 2) uniform sampler2D blur_src;
layout(std140, binding = 4) uniform BlurUniforms { vec2 step; float sigma; float radius; } bu;
out vec4 frag_color;
void main() {
  vec2 uv = gl_FragCoord.xy / vec2(textureSize(blur_src, 0));
  int r = int(bu.radius);
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int i = -r; i <= r; ++i) {
    float w = exp(-0.5 * float(i * i) / (bu.sigma * bu.sigma));
    sum += w * textureLod(blur_src, uv + bu.step * float(i), 0.0).rgb;
    total += w;
  }
  frag_color = vec4(sum / total, 1.0);
}
