// The levels, as rows of tiles seen from above; the first row is the far north.
//   .  floor     #  wall     S  start     G  goal     (blank)  void: falling in sends you back to S

export const levels = [
  {
    name: 'Threshold',
    rows: [
      '  #####',
      '  #.G.#',
      '  #.###',
      '  #.#',
      '###.###',
      '#.....#',
      '#..S..#',
      '#######',
    ],
  },
  {
    name: 'Stepping Stones',
    rows: [
      '   ..G',
      '   .',
      ' ...',
      ' .',
      ' .. ...',
      '  ...  .',
      '    ...',
      '    .S',
    ],
  },
  {
    name: 'The Gap',
    rows: [
      '  ###',
      '  #G#',
      '  ...',
      '   .',
      '   .',
      '',
      '  ...',
      '  .S.',
    ],
  },
  {
    name: 'Long Way Round',
    rows: [
      '#########',
      '#G..#...#',
      '###.#.#.#',
      '  #...#.#',
      '  #####..',
      '    ... .',
      '    .S...',
    ],
  },
];
