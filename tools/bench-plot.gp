# The benchmark table as a picture, drawn by tools/bench: for each
# element-wise gateway its ratio to its floor against the element count and
# the same statement on a worker thread against the main thread, each with
# its goal; then every other row's ratio beside its goal.
# Reads data (lines: "workload" elements ratio goal) and writes output;
# elementwise names the element-wise gateways that have rows, others counts
# the other rows.
set terminal svg size 1200,1000 dynamic font "sans,11"
set output output
set multiplot title "Time as a ratio to the floor (lower is better; dashed: the goal)"

rows(name) = sprintf("< awk '$0 ~ /^\"%s\" /' '%s'", name, data)
set logscale x
set xrange [500:2e8]
set format x "10^{%L}"
set xlabel "elements"
set yrange [0:*]
set key top right font ",9"
set grid ytics
do for [k = 1:words(elementwise)] {
  workload = word(elementwise, k)
  set origin ((k - 1) % 3) / 3.0, 0.64 - ((k - 1) / 3) * 0.31
  set size 1 / 3.0, 0.31
  set title workload noenhanced
  plot rows(workload) using 2:3 with linespoints pointtype 7 linecolor 1 title "against its floor", \
       rows(workload) using 2:4 with linespoints dashtype 2 pointtype 1 linecolor 1 notitle, \
       rows(workload . " on a worker thread") using 2:3 with linespoints pointtype 5 linecolor 2 \
         title "worker thread against main", \
       rows(workload . " on a worker thread") using 2:4 with lines dashtype 2 linecolor 2 notitle
}

# The rows measured at one size, or at none.
if (others == 0) {
  unset multiplot
  exit
}
set origin 0, 0
set size 1, 0.33
unset logscale x
unset xlabel
set format x "%g"
set xrange [-0.6:*]
set title "the other rows"
set style fill solid 0.5
set boxwidth 0.6
set xtics rotate by -20 font ",9" noenhanced
others = sprintf("< awk '$0 !~ /^\"(%s)( on a worker thread)?\" /' '%s'", \
                 "c_multiplybypi|c_multiplybypi6|cpp_multiplybypi|foo|foo6|cpp_foo", data)
plot others using 0:3:xtic(1) with boxes linecolor 3 title "ratio", \
     others using 0:4 with points pointtype 2 pointsize 2 linecolor 7 title "goal"
unset multiplot
