# The plots of the guided tour, drawn from the CSV files that explain_screens writes.
# Run from docs/screens/ (make docs does): gnuplot plots.gp
set datafile separator ','
set terminal pngcairo size 760,300 font 'DejaVu Sans,9' noenhanced
set key outside right top
set grid lc rgb '#dddddd'
set style data lines

screens = 'line-art-title any-key-screen wavy-caption intro-text sphere-mapping zoom-distort coloured-lights object-show circle-blobs plasma-in-blobs map-walk hidden-part'

# --- The host's cost of each frame, from a timing run --------------------------
# The machine it ran on, its cores and its load, as make docs wrote them.
machine = system('cat timing/machine.txt')
do for [s in screens] {
    set output 'plots/'.s.'-host-cost.png'
    set title 'host time per frame: '.s.' (least of 3 headless runs, no sinks)'."\n".machine
    set xlabel 'frame of the screen'
    set ylabel 'microseconds (log scale)'
    set logscale y
    set yrange [*:*]
    stats 'timing/'.s.'.csv' using 2 skip 1 nooutput
    plot 'timing/'.s.'.csv' using 1:2 skip 1 lc rgb '#3060c0' title 'per frame', \
         STATS_mean lc rgb '#c03030' dt 2 title sprintf('mean %.0f us', STATS_mean)
}
unset logscale y
set yrange [*:*]

# --- Palettes over time: a panel per DAC entry ----------------------------------
do for [s in 'intro-text sphere-mapping circle-blobs plasma-in-blobs'] {
    file = 'csv/'.s.'-palette.csv'
    n = (words(system("head -1 ".file." | tr ',' ' '")) - 1) / 3
    set output 'plots/'.s.'-palette.png'
    set terminal pngcairo size 760,110*n+40 font 'DejaVu Sans,9' noenhanced
    unset title
    set multiplot layout n,1 title 'DAC entries over the frames: '.s
    set yrange [0:63]
    set ytics 0,21,63
    set key outside right top
    do for [k=1:n] {
        entry = system("head -1 ".file." | tr ',' ' ' | awk '{print $".(3*k-1)."}' | tr -d r")
        set ylabel 'entry '.entry
        if (k == n) { set xlabel 'frame of the screen' } else { unset xlabel }
        # Thick red under medium green under thin blue, so that equal components show.
        plot file using 1:(column(3*k-1)) skip 1 with steps lw 5 lc rgb '#f08080' title 'red', \
             '' using 1:(column(3*k)) skip 1 with steps lw 3 lc rgb '#20a020' title 'green', \
             '' using 1:(column(3*k+1)) skip 1 with steps lw 1 lc rgb '#2040d0' title 'blue'
    }
    unset multiplot
    set yrange [*:*]
    set ytics auto
}
set terminal pngcairo size 760,300 font 'DejaVu Sans,9' noenhanced
unset ylabel

# --- Tables as curves ---------------------------------------------------------------
set output 'plots/sphere-mapping-waves.png'
set title 'the plasma waves: waveA = round(31 sin(i/16)), waveB = round(75 sin(i/63))'
set xlabel 'index i'
plot 'csv/sphere-mapping-waves.csv' using 1:2 skip 1 lc rgb '#c03030' title 'waveA', \
     '' using 1:3 skip 1 lc rgb '#3060c0' title 'waveB'

set output 'plots/sphere-mapping-fold.png'
set title 'the fold: a sum of four waves (-168..168) onto the 128-colour cycle'
set xlabel 'plasma value v'
set ylabel 'colour'
plot 'csv/sphere-mapping-fold.csv' using 1:2 skip 1 with steps lc rgb '#3060c0' title 'foldTable[v]'
unset ylabel

set output 'plots/zoom-distort-waves.png'
set title 'the bends: waveC = round(24 sin(i/35)), waveD = round(24 sin(i/45))'
set xlabel 'index i'
plot 'csv/zoom-distort-waves.csv' using 1:2 skip 1 lc rgb '#c03030' title 'waveC', \
     '' using 1:3 skip 1 lc rgb '#3060c0' title 'waveD'

set output 'plots/plasma-in-blobs-waves.png'
set title 'the plasma'."'".'s ripples and its triangle wave'
set xlabel 'index i'
plot 'csv/plasma-in-blobs-waves.csv' using 1:2 skip 1 lc rgb '#c03030' title 'rippleA', \
     '' using 1:3 skip 1 lc rgb '#3060c0' title 'rippleB', \
     '' using 1:4 skip 1 lc rgb '#20a020' title 'rippleC', \
     '' using 1:5 skip 1 lc rgb '#000000' title 'triangle'

set output 'plots/circle-blobs-field.png'
set title 'one blob'."'".'s field along a row through its centre: min(255, 16384 \ round(d^1.5))'
set xlabel 'distance d from the centre (pixels)'
set ylabel 'field'
plot 'csv/circle-blobs-field.csv' using 1:2 skip 1 with steps lc rgb '#3060c0' title 'blobField', \
     128 dt 2 lc rgb '#c03030' title 'the ring begins (128)'
unset ylabel

set output 'plots/coloured-lights-paths.png'
set title 'the three lights'."'".' positions, relative to the screen centre'
set xlabel 'frame of the screen'
plot 'csv/coloured-lights-paths.csv' using 1:2 skip 1 lc rgb '#2040d0' title 'light 1 x (blue)', \
     '' using 1:3 skip 1 lc rgb '#2040d0' dt 2 title 'light 1 y', \
     '' using 1:4 skip 1 lc rgb '#20a020' title 'light 2 x (green)', \
     '' using 1:5 skip 1 lc rgb '#20a020' dt 2 title 'light 2 y', \
     '' using 1:6 skip 1 lc rgb '#d02020' title 'light 3 x (red)', \
     '' using 1:7 skip 1 lc rgb '#d02020' dt 2 title 'light 3 y'

set output 'plots/hidden-part-tables.png'
set terminal pngcairo size 760,300 font 'DejaVu Sans,9' noenhanced
set multiplot layout 1,2 title 'the hidden part'."'".'s tables'
set title 'a bar'."'".'s brightness over its steps'
set xlabel 'barPosition + step'
set yrange [0:63]
set ytics 0,21,63
plot 'csv/hidden-part-bar-profile.csv' using 1:2 skip 1 with steps lc rgb '#c03030' notitle
set title 'the paths of the strips and sprites'
set xlabel 'index'
set yrange [0:300]
set ytics auto
set key inside top right
plot 'csv/hidden-part-waves.csv' using 1:2 skip 1 lc rgb '#c03030' title 'rasterWave1', \
     '' using 1:3 skip 1 lc rgb '#20a020' title 'rasterWave2', \
     '' using 1:4 skip 1 lc rgb '#3060c0' title 'rasterWave3'
unset multiplot
set key outside right top
set terminal pngcairo size 760,300 font 'DejaVu Sans,9' noenhanced

# --- Beam timing --------------------------------------------------------------------
set output 'plots/frame-budget.png'
set terminal pngcairo size 760,420 font 'DejaVu Sans,9' noenhanced
set title 'where the featured frame'."'".'s time goes, from the start of its retrace (emulated time, the frame record)'
set style data histograms
set style histogram rowstacked
set style fill solid 0.9 border -1
set boxwidth 0.6
set yrange [*:*] reverse
set xrange [0:*]
set xlabel 'microseconds'
set xtics 0,2000
unset ylabel
set key below
# Horizontal bars: boxxyerror rows, one a screen.
plot 'csv/frame-budget.csv' using (($3)/2):($0):(($3)/2):(0.3):ytic(1) skip 1 with boxxyerror lc rgb '#3060c0' title 'vertical retrace (the wait for its end)', \
     '' using ($3+$4/2):($0):($4/2):(0.3) skip 1 with boxxyerror lc rgb '#d08020' title 'work (ports and the machine'."'".'s own time; pixels cost none)', \
     '' using ($3+$4+$5/2):($0):($5/2):(0.3) skip 1 with boxxyerror lc rgb '#c0c0c0' title 'busy wait for the next retrace'
set yrange [*:*] noreverse
set xrange [*:*]
set xtics auto
set key outside right top
set style data lines
set ytics auto

set output 'plots/hidden-part-beam.png'
set terminal pngcairo size 760,620 font 'DejaVu Sans,9' noenhanced
set multiplot layout 3,1 title 'frame 80 of the text page with its bars, from the frame record (time from the start of the retrace)'
set title 'the status port as the program reads it'
set xlabel 'microseconds'
set yrange [-0.2:2.4]
set xrange [0:14500]
set ytics ('0' 0, '1' 1)
plot 'csv/hidden-part-status.csv' using 1:($3) skip 1 with steps lc rgb '#3060c0' title 'bit 0 (blanking)', \
     '' using 1:($4+1.2) skip 1 with steps lc rgb '#c03030' title 'bit 3 (retrace), raised'
set title 'the first lines: each step waits for bit 0 to rise, then writes DAC entry 0 (4 port writes)'
set xrange [1130:1500]
plot 'csv/hidden-part-status.csv' using 1:($3) skip 1 with steps lc rgb '#3060c0' title 'bit 0', \
     'csv/hidden-part-beam.csv' using 2:(1.6) skip 1 with impulses lw 2 lc rgb '#20a020' title 'DAC entry 0 written'
set xrange [*:*]
set yrange [0:63]
set ytics 0,21,63
set title 'what each scan line showed: DAC entry 0 red, green, blue'
set xlabel 'scan line'
plot 'csv/hidden-part-beam.csv' using 3:4 skip 1 lc rgb '#d02020' title 'red', \
     '' using 3:5 skip 1 lc rgb '#20a020' title 'green', \
     '' using 3:6 skip 1 lc rgb '#2040d0' title 'blue'
unset multiplot
set yrange [*:*]
set ytics auto

# --- The 3D show's choreography ---------------------------------------------------
set output 'plots/object-show-timeline.png'
set terminal pngcairo size 760,560 font 'DejaVu Sans,9' noenhanced
set multiplot layout 3,1 title 'the 3D show, frame by frame'
set title 'object (1 cubes, 2 spheres, 3 tori, 4 wave, 5 teapot, 6 cow); fill mode and unpaced frames below'
set xlabel ''
set yrange [-1.5:6.5]
set ytics 1,1,6
plot 'csv/object-show-timeline.csv' using 1:3 skip 1 with steps lw 2 lc rgb '#3060c0' title 'object', \
     '' using 1:($4 > 0 ? -0.4 : 1/0) skip 1 with points pt 5 ps 0.4 lc rgb '#c03030' title 'fill mode', \
     '' using 1:($6 > 0 ? -1.0 : 1/0) skip 1 with points pt 5 ps 0.4 lc rgb '#d08020' title 'unpaced'
set yrange [0:*]
set ytics auto
set title 'points shown'
plot 'csv/object-show-timeline.csv' using 1:5 skip 1 with steps lc rgb '#3060c0' title 'pointCount'
set title 'the recording read: it runs ahead where the passes do not wait for the retrace'
set xlabel 'frame of the screen'
plot 'csv/object-show-timeline.csv' using 1:2 skip 1 lc rgb '#3060c0' title 'pairs read'
unset multiplot
