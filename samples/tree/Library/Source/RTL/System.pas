{ System.pas: the basic declarations of the QXOrvel runtime.

  This file is included, not compiled as a unit of its own: a unit named
  System would stand in for Free Pascal's own System unit, which every
  program needs. KpSystem.pas includes it in its interface part. }

const
  KpRuntimeMajor = 2;
  KpRuntimeMinor = 5;
  KpRuntimeName = 'QXOrvel runtime';

type
  TKpVersion = record
    Major, Minor: Byte;
  end;
